#include "PopUpNotice.h"

PopUpNotice &PopUpNotice::shared()
{
    static PopUpNotice notice;
    return notice;
}

#include "OCRHelperProcess.h"

#include "OCRHelper.h"

void OCRHelperProcess::run()
{
    OCRHelper::serve();
}

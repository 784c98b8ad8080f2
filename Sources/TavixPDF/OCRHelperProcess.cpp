#include "OCRHelperProcess.h"

#include "OCRHelper.h"
#include "PageOCR.h"

void OCRHelperProcess::run()
{
    OCRHelper::serve();
}

int OCRHelperProcess::started()
{
    const std::shared_ptr<OCRHelper> helper = PageOCR::helper();
    return helper ? helper->started() : 0;
}

void OCRHelperProcess::useStuckHelperForCheck(double limit)
{
    const std::shared_ptr<PageOCR::Watch> watch = PageOCR::watch();
    PageOCR::replaceHelper(std::make_shared<OCRHelper>(QStringLiteral("/bin/sleep"), QStringList{QStringLiteral("600")}, watch));
    watch->setLimit(limit);
}

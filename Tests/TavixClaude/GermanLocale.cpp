// Every test runs with a decimal comma and German digit grouping in force, in the C library and
// in Qt, so that nothing the assistant writes may depend on the user's locale.

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

namespace {

class GermanLocale : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "de_DE.UTF-8"); // tools/install-deps generates it
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new GermanLocale);

} // namespace

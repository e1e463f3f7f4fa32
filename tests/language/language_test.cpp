#include "language/language.h"

#include <gtest/gtest.h>

namespace kavento::language {
namespace {

TEST(ChooseLanguageTest, Placeholder) {
    EXPECT_EQ(chooseLanguage({QStringLiteral("C")}, {QStringLiteral("en")}),
              QStringLiteral("zh_CN"));
}

} // namespace
} // namespace kavento::language

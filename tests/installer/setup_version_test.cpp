// The setup's version resource: the version the installed copy is compared with, and the
// application id that names the kernel objects the setup shares with the product.
#include <gtest/gtest.h>

#include "base/version_info.h"
#include "installer/install_app.h"
#include "installer/setup_config.h"

namespace {

TEST(SetupVersion, ResourceCarriesTheSetupsVersionAndTheProductsApplicationId) {
    const tvx::version_info info;
    EXPECT_EQ(info.file_version(), kSetupFileVersion);
    EXPECT_EQ(info.file_version(), 0x0007001100020001ull);
    EXPECT_EQ(info.string_value(L"ApplicationId"), L"Verandel7");
    EXPECT_EQ(info.string_value(L"CompanyName"), L"Tarvex");
    EXPECT_EQ(info.string_value(L"FileVersion"), L"7.17.2.1");
    EXPECT_EQ(info.product_name(), kProductName);
    EXPECT_EQ(info.product_name(), L"Verandel");
    EXPECT_EQ(info.product_version(), kProductVersionText);
    EXPECT_EQ(info.product_version(), L"7.17b");
    EXPECT_EQ(info.legal_copyright(), setup_config::kCopyrightLine);
    EXPECT_EQ(info.legal_copyright(), L"Copyright \u00A9 1998-2026 Tarvex. All rights reserved.");
    EXPECT_EQ(info.string_value(L"FileDescription"), L"Verandel 7.17b Setup");
}

}  // namespace

/*
 * Validates two real sample packages where they lie in the test data and pins what the engine
 * reports about them. Full runs must verify the assets, account for the bytes hashed and give
 * fixed playlist details; quick runs must accept the same folders without hashing. The expected
 * names, counts and sizes belong to the sample files, so the two must be changed together.
 */
#include "ValidationEngine.h"
#include "ValueTexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace corvella;

namespace {

const std::filesystem::path samples = std::filesystem::path(CORVELLA_TESTDATA_DIR) / "dcp";

// A fatal assertion in here ends this helper alone, not the test that called it.
void expectEveryAssetVerified(const ValidationReport &report, int assets)
{
    EXPECT_TRUE(report.valid);
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(report.mode, "full");
    EXPECT_EQ(report.assetsTotal, assets);
    EXPECT_EQ(report.assetsFailed, 0);
    ASSERT_EQ(report.assets.size(), static_cast<std::size_t>(assets));
    std::int64_t sizes = 0;
    for (const auto &asset : report.assets) {
        EXPECT_EQ(asset.status, AssetStatus::ok) << asset.label;
        EXPECT_EQ(asset.detail, "verified") << asset.label;
        // The size is dereferenced below, so a record without one has to stop the loop here.
        ASSERT_TRUE(asset.size) << asset.label;
        sizes += *asset.size;
    }
    // Equality holds because a verified asset was hashed to its end, so it adds its whole size to
    // the count.
    EXPECT_EQ(report.bytesHashed, sizes);
}

} // namespace

TEST(RealPackages, SmpteTestOne)
{
    const auto report = validateDCP(samples / "smpte_dcp_test1", false);
    expectEveryAssetVerified(report, 3);
    EXPECT_EQ(report.assets[1].label, "5407b210-4441-4e97-8b16-8bdc7c12da54");
    EXPECT_EQ(report.assets[1].size, 31648);
    ASSERT_EQ(report.compositions.size(), 1u);
    const auto &cpl = report.compositions[0];
    EXPECT_EQ(cpl.title, "A Test DCP");
    EXPECT_EQ(cpl.contentKind, "trailer");
    EXPECT_EQ(cpl.frameRate, 24);
    EXPECT_EQ(cpl.aspectRatio, "1.85:1");
    EXPECT_FALSE(cpl.encrypted);
    EXPECT_EQ(cpl.durationSeconds, 1);
    EXPECT_EQ(formatDuration(*cpl.durationSeconds), "0m 01s");
    EXPECT_EQ(cpl.file, "cpl_6affb8ee-0020-4dff-a53c-17652f6358ab.xml");
}

TEST(RealPackages, InteropTestThree)
{
    const auto report = validateDCP(samples / "interop_dcp_test3", false);
    expectEveryAssetVerified(report, 3);
    ASSERT_EQ(report.compositions.size(), 1u);
    const auto &cpl = report.compositions[0];
    EXPECT_EQ(cpl.title, "Test_FTR-1_F-119_10_2K_20160524_IOP_OV");
    EXPECT_EQ(cpl.contentKind, "feature");
    EXPECT_EQ(cpl.frameRate, 24);
    EXPECT_EQ(cpl.aspectRatio, "1.85:1"); // declared as "1.85"
    EXPECT_FALSE(cpl.encrypted);
    EXPECT_EQ(cpl.durationSeconds, 1);
    EXPECT_EQ(cpl.file, "cpl_cbfd2bc0-21cf-4a8f-95d8-9cddcbe51296.xml");
}

// Skipped assets leave a quick run valid, whereas in a full run an asset left unhashed fails the
// package.
TEST(RealPackages, QuickRunsSkipEveryHash)
{
    for (const char *name : {"smpte_dcp_test1", "interop_dcp_test3"}) {
        const auto report = validateDCP(samples / name, true);
        EXPECT_TRUE(report.valid) << name;
        EXPECT_EQ(report.bytesHashed, 0) << name;
        for (const auto &asset : report.assets)
            EXPECT_EQ(asset.status, AssetStatus::skipped) << name << " " << asset.label;
    }
}

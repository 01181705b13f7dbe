/*
 * Validates a package folder and reports each step as it happens. A run confirms the folder, scans
 * its documents, sums the declared sizes and then checks the assets one by one, filling a single
 * report that is both returned and handed to the summary callback. The per-asset checker carries
 * the hashed bytes and the cancelled flag from asset to asset, while the loop counts failures. A
 * small record of the calls already made lets the outer function, after an exception, close a
 * started run with a summary without sending a second one.
 */
#include "ValidationEngine.h"

#include "AssetFile.h"
#include "AssetLabel.h"
#include "DCPScan.h"
#include "FileDigest.h"
#include "NumberTexts.h"
#include "PackageFolder.h"
#include "ValidationError.h"

#include <sys/stat.h>

#include <chrono>
#include <limits>
#include <optional>
#include <utility>

namespace corvella {

namespace {

constexpr const char *noPackingListText = "No PKL (Packing List) found — cannot verify integrity.";

// Calls the reporter's callback chosen by member pointer, and does nothing when the reporter is
// null or that callback is empty.
template <typename Callback, typename... Args>
void notify(const ValidationReporter *reporter, Callback ValidationReporter::*callback,
            Args &&...args)
{
    if (reporter && reporter->*callback)
        (reporter->*callback)(std::forward<Args>(args)...);
}

// The folder's path as a text, without trailing separators.
std::string pathText(const std::filesystem::path &folder)
{
    std::string text = folder.string();
    // The size test keeps the root folder as "/", while "/pkg//" becomes "/pkg".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

int clampedCount(std::size_t count)
{
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

// The state shared by the asset checks of one run. It holds references and raw pointers, so the
// package, scan, reporter and cancel token must outlive it.
struct AssetCheck
{
    const PackageFolder &package;
    const DCPScan &scan;
    bool quick;
    const ValidationReporter *reporter;
    CancelToken *cancel;
    // Grows by a file's size once its digest has been computed, whether or not the digest matches.
    std::int64_t bytesHashed = 0;
    bool cancelled = false;

    // Checks one asset and fills its record; the caller counts failures and reports the record.
    void run(const PKLAsset &asset, AssetRecord &record);
};

// The checks go from cheap to costly and the first failure returns: place, presence, file type,
// size and last the digest. A matching digest sets only the detail and leaves the record's initial
// status.
void AssetCheck::run(const PKLAsset &asset, AssetRecord &record)
{
    const AssetFile located = locateAssetFile(asset, scan, package);
    switch (located.place) {
    case AssetFile::Place::conflicting:
        record.status = AssetStatus::missing;
        record.detail = "conflicting paths in ASSETMAP";
        return;
    case AssetFile::Place::noPath:
        record.status = AssetStatus::missing;
        record.detail = "no path in ASSETMAP";
        return;
    case AssetFile::Place::outside:
        record.status = AssetStatus::missing;
        record.detail = "path outside package: " + located.path;
        return;
    // An absent file is handled below together with a failing stat, since both are reported as
    // missing.
    case AssetFile::Place::absent:
    case AssetFile::Place::inside:
        break;
    }
    struct stat status = {};
    if (located.place == AssetFile::Place::absent || ::stat(located.real.c_str(), &status) != 0) {
        record.status = AssetStatus::missing;
        record.detail = "file missing: " + located.path;
        return;
    }
    const std::filesystem::path &file = located.real;

    const auto size = static_cast<std::int64_t>(status.st_size);
    record.size = size;
    // A folder, pipe or device is no asset file, in a quick run as much as in a full one.
    if (std::string reason = notRegularFileReason(status.st_mode); !reason.empty()) {
        record.status = AssetStatus::missing;
        record.detail = std::move(reason);
        return;
    }
    // This comes before the quick exit, so a quick run still catches a wrong size and a full run
    // does not hash a file already known to differ.
    if (std::optional<std::string> mismatch = sizeMismatchDetail(asset, size)) {
        record.status = AssetStatus::sizeMismatch;
        record.detail = std::move(*mismatch);
        return;
    }
    if (quick) {
        record.status = AssetStatus::skipped;
        record.detail = "size ok (hash skipped)";
        return;
    }
    if (!asset.hash) {
        record.status = AssetStatus::skipped;
        record.detail = "no hash in PKL";
        return;
    }

    // Sent before hashing starts, so the asset is announced at 0 bytes even when its file is
    // empty.
    notify(reporter, &ValidationReporter::onProgress, record.label, std::int64_t{0}, size);
    try {
        const std::string digest =
            sha1Base64(file, forwardHashProgress(reporter, record.label, size), cancel);
        bytesHashed = saturatingAdd(bytesHashed, size);
        if (digest == *asset.hash) {
            record.detail = "verified";
        } else {
            record.status = AssetStatus::hashMismatch;
            record.detail = "HASH MISMATCH";
        }
    } catch (const ValidationError &error) {
        if (error.kind() == ValidationError::Kind::cancelled) {
            // The record stays as made, with its measured size: neither failed nor hashed.
            cancelled = true;
        } else {
            record.status = AssetStatus::missing;
            record.detail = error.what();
        }
    } catch (const FileOpenError &error) {
        record.status = AssetStatus::missing;
        record.detail = error.what();
    } catch (const FileReadError &error) {
        // The bytes could not all be read, so nothing was verified: the asset fails.
        record.status = AssetStatus::missing;
        record.detail = std::string("read failed: ") + error.what();
    } catch (const std::exception &error) {
        record.status = AssetStatus::missing;
        record.detail = error.what();
    }
}

// How far a run got in its calls to the reporter.
struct Sent
{
    bool header = false;
    bool summary = false;
};

// Fills the caller's report in place, so what was gathered before an exception is kept and can
// still be summarised.
void runValidation(const std::filesystem::path &folder, bool quick,
                   const ValidationReporter *reporter, CancelToken *cancel,
                   ValidationReport &report, Sent &sent)
{
    struct stat status = {};
    // This return comes before the header, so a bad folder gives one error and no summary.
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        notify(reporter, &ValidationReporter::onError, "Not a directory: " + report.dcp);
        return;
    }
    // Set before the call, so a header callback that throws is still followed by the closing error
    // and summary.
    sent.header = true;
    notify(reporter, &ValidationReporter::onHeader, report.dcp);

    const PackageFolder package(folder);
    // Compositions are recorded and reported from the scan's callback, ahead of the errors about
    // packing lists below.
    const DCPScan scan =
        scanPackageDocuments(folder, package, [&](const CompositionInfo &composition) {
            report.compositions.push_back(composition);
            notify(reporter, &ValidationReporter::onComposition, composition);
        });
    for (const std::string &name : scan.unreadPackingLists)
        notify(reporter, &ValidationReporter::onError, "Packing list not read: " + name);

    // Having nothing to check is not a pass: valid keeps its default of false, and the summary
    // still closes the run.
    if (scan.pklAssets.empty()) {
        notify(reporter, &ValidationReporter::onError, std::string(noPackingListText));
        sent.summary = true;
        notify(reporter, &ValidationReporter::onSummary, report);
        return;
    }

    std::int64_t declaredBytes = 0; // held at the 64-bit ends rather than wrapping
    // Assets that declare no size add nothing, so the announced total can be lower than the bytes
    // really read.
    for (const PKLAsset &asset : scan.pklAssets)
        if (asset.size)
            declaredBytes = saturatingAdd(declaredBytes, *asset.size);
    report.assetsTotal = clampedCount(scan.pklAssets.size());
    notify(reporter, &ValidationReporter::onIntegrityStart, report.assetsTotal, declaredBytes,
           quick);

    const auto start = std::chrono::steady_clock::now();
    AssetCheck check{package, scan, quick, reporter, cancel};
    int failed = 0;
    for (const PKLAsset &asset : scan.pklAssets) {
        // The flag is set when an asset was cancelled during hashing; the token catches a cancel
        // between assets. Either way the remaining assets get no record. A cancel that arrives
        // after the last asset is done changes nothing.
        if (check.cancelled || (cancel && cancel->isCancelled())) {
            check.cancelled = true;
            break;
        }
        AssetRecord record;
        record.label = assetLabel(asset, scan.assetMap);
        // The declared size stays in the record when no file can be measured, since the check
        // overwrites it only after a successful stat.
        record.size = asset.size;
        check.run(asset, record);
        if (countsAsFailed(record.status, quick))
            ++failed;
        notify(reporter, &ValidationReporter::onAsset, record);
        report.assets.push_back(std::move(record));
    }
    report.elapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    report.cancelled = check.cancelled;
    // An unread packing list makes the run invalid even when no asset failed, because the assets
    // it declares may not have been checked.
    report.valid = !check.cancelled && failed == 0 && scan.unreadPackingLists.empty();
    report.assetsFailed = failed;
    report.bytesHashed = check.bytesHashed;
    // Set before the call, so a summary callback that throws is not called again by validateDCP.
    sent.summary = true;
    notify(reporter, &ValidationReporter::onSummary, report);
}

} // namespace

// Exceptions from the run end here as a report that is not valid. The flag has to be reset because
// the run may already have set it to true before its summary callback threw.
ValidationReport validateDCP(const std::filesystem::path &folder, bool quick,
                             const ValidationReporter *reporter, CancelToken *cancel)
{
    ValidationReport report;
    report.dcp = pathText(folder);
    report.mode = quick ? "quick" : "full";
    Sent sent;
    try {
        runValidation(folder, quick, reporter, cancel, report, sent);
        return report;
    } catch (const std::exception &error) {
        // Out of memory or a reporter that threw: the run cannot vouch for the package.
        report.valid = false;
        if (sent.header && !sent.summary) {
            // The reporter may be what threw in the first place, so a further exception from it is
            // dropped.
            try {
                notify(reporter, &ValidationReporter::onError,
                       std::string("Validation stopped: ") + error.what());
                notify(reporter, &ValidationReporter::onSummary, report);
            } catch (...) {
            }
        }
        return report;
    } catch (...) {
        report.valid = false;
        return report;
    }
}

std::function<void(std::int64_t bytesRead)> forwardHashProgress(const ValidationReporter *reporter,
                                                                const std::string &label,
                                                                std::int64_t fileBytes)
{
    if (!reporter || !reporter->onProgress)
        return {};
    // The label is copied, but the reporter is kept as a pointer and must outlive the returned
    // function.
    return [reporter, label, fileBytes](std::int64_t bytesRead) {
        reporter->onProgress(label, bytesRead, fileBytes);
    };
}

} // namespace corvella

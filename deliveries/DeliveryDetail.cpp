/*
 * Turns one logged delivery row into the texts and the asset table a detail view shows. The
 * constructor takes the row over and parses its stored JSON report once; whether that gave a model
 * then decides between the table and the note. The card's lines are built from the row again on
 * each call and don't depend on the report. Parsing is strict about the report's structure but
 * lenient about the members of each asset, which fall back to defaults.
 */
#include "DeliveryDetail.h"

#include "DeliveryListModel.h"
#include "ValueTexts.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

using corvella::AssetRecord;
using corvella::AssetStatus;
using corvella::DeliveryRow;

namespace {

const QString kSeparator = QStringLiteral("  \u00B7  ");

// Decodes the text as UTF-8, which is what fromStdString() expects.
QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

QString orDash(const std::string &text)
{
    return text.empty() ? QStringLiteral("\u2014") : qs(text);
}

std::string textMember(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A number whose value is exactly a signed 64-bit integer.
std::optional<std::int64_t> sizeMember(const nlohmann::json &object)
{
    // On a const object find() gives end() for a missing key, where operator[] would need the key
    // to be there.
    const auto found = object.find("size");
    if (found == object.end())
        return std::nullopt;
    // is_number_integer() is also true for unsigned values, hence the second test. The parser
    // stores non-negative integers as unsigned, so -5 is taken here and 1024 in the next branch.
    if (found->is_number_integer() && !found->is_number_unsigned())
        return found->get<std::int64_t>();
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // Without this bound 9223372036854775808 (2^63) would turn negative in the cast.
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(value);
        return std::nullopt;
    }
    // Whole numbers written as floats count too: 1024.0 gives 1024, 10.5 gives nothing. The range
    // is tested before the cast because converting an out-of-range double is undefined.
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // -2^63 is exact as a double; 2^63 is one past the largest value.
        if (std::trunc(value) == value && value >= -9223372036854775808.0 &&
            value < 9223372036854775808.0)
            return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

} // namespace

DeliveryDetail::DeliveryDetail(DeliveryRow row, QObject *parent)
    : QObject(parent), m_row(std::move(row))
{
    // An empty asset list still makes a model; only a failed parse leaves m_assets null. The model
    // is a child of this object and is deleted with it.
    if (std::optional<std::vector<AssetRecord>> records = parseReport(m_row.reportJSON))
        m_assets = new ReportAssetModel(std::move(*records), m_row.mode == "quick", this);
}

QString DeliveryDetail::heading() const
{
    return QStringLiteral("Delivery #") + QString::number(m_row.id);
}

QVariantList DeliveryDetail::lines() const
{
    QVariantList list;
    for (const auto &[label, value] : detailRows(m_row))
        list.append(
            QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
    return list;
}

QString DeliveryDetail::reportNote() const
{
    return m_assets ? QString() : QString::fromLatin1(kReportNotAvailable);
}

QList<QPair<QString, QString>> DeliveryDetail::detailRows(const DeliveryRow &row)
{
    QList<QPair<QString, QString>> lines{
        {QStringLiteral("Cinema"), orDash(row.cinema)},
        {QStringLiteral("Screen"), orDash(row.screen)},
        {QStringLiteral("Drive"), orDash(row.driveLabel)},
        {QStringLiteral("Title"), orDash(row.title)},
        {QStringLiteral("Date"), DeliveryListModel::dateText(row.createdAt)},
        {QStringLiteral("Result"),
         qs(row.result) + QStringLiteral("  (") + qs(row.mode) + QStringLiteral(" check)")},
        {QStringLiteral("Assets"),
         DeliveryListModel::assetsText(row.assetsTotal, row.assetsFailed) +
             QStringLiteral(" passed")},
    };
    // videoSummary() would print "0 fps" for a row without a frame rate, so the line is left out
    // here.
    if (row.frameRate)
        lines.append({QStringLiteral("Video"), videoSummary(row)});
    if (!row.notes.empty())
        lines.append({QStringLiteral("Notes"), qs(row.notes)});
    lines.append({QStringLiteral("Path"), orDash(row.dcpPath)});
    return lines;
}

QString DeliveryDetail::videoSummary(const DeliveryRow &row)
{
    // Three significant digits with trailing zeros dropped: 24 and 23.976 both show as "24 fps",
    // 59.94 as "59.9 fps".
    QString text = QString::asprintf("%.3g fps", row.frameRate.value_or(0));
    if (row.aspectRatio)
        text += kSeparator + qs(*row.aspectRatio);
    if (row.durationSeconds)
        text += kSeparator + qs(corvella::formatDuration(*row.durationSeconds));
    text += kSeparator;
    text += row.encrypted ? QStringLiteral("ENCRYPTED (KDM)") : QStringLiteral("Unencrypted (OV)");
    return text;
}

std::optional<std::vector<AssetRecord>> DeliveryDetail::parseReport(const std::string &json)
{
    // With exceptions off, malformed text comes back as a discarded value, tested next, rather
    // than as a throw.
    const nlohmann::json root = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto assets = root.find("assets");
    if (assets == root.end() || !assets->is_array())
        return std::nullopt;
    std::vector<AssetRecord> records;
    records.reserve(assets->size());
    for (const nlohmann::json &element : *assets) {
        // One stray element rejects the whole report. Passed on to assetRecord(), it would become
        // an unlabelled hashMismatch record.
        if (!element.is_object())
            return std::nullopt;
        records.push_back(assetRecord(element));
    }
    return records;
}

AssetRecord DeliveryDetail::assetRecord(const nlohmann::json &object)
{
    AssetRecord record; // a fresh identifier: the report stores none
    record.label = textMember(object, "label");
    const std::string status = textMember(object, "status");
    // A missing or non-text status reads as an empty string and so ends up as hashMismatch, never
    // as ok.
    record.status = status == "ok"        ? AssetStatus::ok
                    : status == "skipped" ? AssetStatus::skipped
                                          : AssetStatus::hashMismatch;
    record.size = sizeMember(object);
    record.detail = textMember(object, "detail");
    return record;
}

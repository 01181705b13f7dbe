#pragma once

#include "AssetRecord.h"
#include "DeliveryRow.h"
#include "ReportAssetModel.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

// What the detail sheet shows of one logged run: its heading, the labelled lines of its card, and
// the asset records of its stored report. A report that cannot be read (none stored, not JSON, or
// without a list of asset objects) gives no table and a line saying so instead.
class DeliveryDetail : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A detail is made by the DeliveriesViewModel")
    Q_PROPERTY(qint64 rowId READ rowId CONSTANT)
    // "Delivery #42"
    Q_PROPERTY(QString heading READ heading CONSTANT)
    // The card's lines in order, each a map with "label" and "value".
    Q_PROPERTY(QVariantList lines READ lines CONSTANT)
    // The report's assets; nullptr when the report could not be read.
    Q_PROPERTY(ReportAssetModel *assets READ assets CONSTANT)
    // Empty when the asset table is shown; otherwise why there is none.
    Q_PROPERTY(QString reportNote READ reportNote CONSTANT)

public:
    static constexpr auto kReportNotAvailable = "The asset report is not available.";

    explicit DeliveryDetail(corvella::DeliveryRow row, QObject *parent = nullptr);

    const corvella::DeliveryRow &row() const { return m_row; }
    qint64 rowId() const { return m_row.id; }
    QString heading() const;
    QVariantList lines() const;
    ReportAssetModel *assets() const { return m_assets; }
    QString reportNote() const;

    // The card's lines as label and value: Cinema, Screen, Drive, Title, Date, Result, Assets, then
    // Video (only with a frame rate), Notes (only when there are any) and Path.
    static QList<QPair<QString, QString>> detailRows(const corvella::DeliveryRow &row);
    // "24 fps  ·  1.85:1  ·  1h 30m 00s  ·  ENCRYPTED (KDM)"; the row must have a frame rate.
    static QString videoSummary(const corvella::DeliveryRow &row);
    // The "assets" list of a report: nothing when the text is not JSON, its top level is not an
    // object, or "assets" is missing or holds anything but objects; an empty list stays a list.
    static std::optional<std::vector<corvella::AssetRecord>> parseReport(const std::string &json);
    // One asset object: "label", "status", "size" and "detail", each defaulted when absent or of
    // another kind. Only "ok" and "skipped" are told apart; every other status is a failure.
    static corvella::AssetRecord assetRecord(const nlohmann::json &object);

private:
    corvella::DeliveryRow m_row;
    ReportAssetModel *m_assets = nullptr;
};

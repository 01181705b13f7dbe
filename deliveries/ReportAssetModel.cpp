/*
 * Serves asset records to a view as read-only rows; they are moved in at construction and nothing
 * here changes them later.
 */
#include "ReportAssetModel.h"

using corvella::AssetRecord;
using corvella::AssetStatus;

ReportAssetModel::ReportAssetModel(std::vector<AssetRecord> records, bool quickRun, QObject *parent)
    : QAbstractListModel(parent), m_records(std::move(records)), m_quickRun(quickRun)
{}

int ReportAssetModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : count();
}

QVariant ReportAssetModel::data(const QModelIndex &index, int role) const
{
    // The vector access below is unchecked, so an index outside the rows must end here with an
    // empty value.
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const AssetRecord &record = m_records[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return QString::fromStdString(record.label);
    case DetailRole:
        return QString::fromStdString(record.detail);
    case PassedRole:
        return !corvella::countsAsFailed(record.status, m_quickRun);
    default:
        return {};
    }
}

QHash<int, QByteArray> ReportAssetModel::roleNames() const
{
    return {{LabelRole, "label"}, {DetailRole, "detail"}, {PassedRole, "passed"}};
}

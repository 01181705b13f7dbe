#include "DeliveryListModel.h"

using corvella::DeliveryRow;

namespace {

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// Heap bytes of a text beyond what the record holds itself (short texts live inside it).
std::size_t heapBytes(const std::string &text)
{
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

} // namespace

DeliveryListModel::DeliveryListModel(QObject *parent) : QAbstractListModel(parent) {}

int DeliveryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant DeliveryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const DeliveryRow &row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole:
        return QVariant::fromValue<qint64>(row.id);
    case DateRole:
        return dateText(row.createdAt);
    case Qt::DisplayRole:
    case CinemaRole:
        return qs(row.cinema);
    case TitleRole:
        return qs(row.title);
    case DriveRole:
        return qs(row.driveLabel);
    case ResultRole:
        return qs(row.result);
    case ResultToneRole:
        return resultTone(row.result);
    case ModeRole:
        return qs(row.mode);
    case AssetsRole:
        return assetsText(row.assetsTotal, row.assetsFailed);
    case SelectedRole:
        return m_selectedIDs.contains(row.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> DeliveryListModel::roleNames() const
{
    return {
        {IdRole, "rowId"},
        {DateRole, "dateText"},
        {CinemaRole, "cinema"},
        {TitleRole, "title"},
        {DriveRole, "driveLabel"},
        {ResultRole, "result"},
        {ResultToneRole, "resultTone"},
        {ModeRole, "mode"},
        {AssetsRole, "assetsText"},
        {SelectedRole, "selected"},
    };
}

void DeliveryListModel::setRows(std::vector<DeliveryRow> rows)
{
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void DeliveryListModel::setSelectedIDs(const QSet<qint64> &ids)
{
    if (ids == m_selectedIDs)
        return;
    m_selectedIDs = ids;
    if (!m_rows.empty())
        emit dataChanged(index(0), index(count() - 1), {SelectedRole});
}

int DeliveryListModel::indexOf(qint64 id) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

std::size_t DeliveryListModel::memoryBytes() const
{
    std::size_t bytes = m_rows.capacity() * sizeof(DeliveryRow);
    for (const DeliveryRow &row : m_rows) {
        for (const std::string *text :
             {&row.createdAt, &row.cinema, &row.screen, &row.driveLabel, &row.title, &row.dcpPath,
              &row.mode, &row.result, &row.notes, &row.reportJSON})
            bytes += heapBytes(*text);
        if (row.aspectRatio)
            bytes += heapBytes(*row.aspectRatio);
    }
    return bytes;
}

QString DeliveryListModel::dateText(const std::string &createdAt)
{
    return qs(createdAt).replace(QLatin1Char('T'), QLatin1String("  "));
}

QString DeliveryListModel::assetsText(std::int64_t total, std::int64_t failed)
{
    // Counts come from the file, which another tool may have changed: wrap rather than overflow.
    const auto passed = static_cast<std::int64_t>(static_cast<std::uint64_t>(total) -
                                                  static_cast<std::uint64_t>(failed));
    return QString::number(passed) + QLatin1Char('/') + QString::number(total);
}

QString DeliveryListModel::resultTone(const std::string &result)
{
    if (result == "VALID")
        return QStringLiteral("success");
    if (result == "CANCELLED")
        return QStringLiteral("warning");
    return QStringLiteral("error");
}

#include "DeliveryListModel.h"

#include <algorithm>

using corvella::DeliveryList;

namespace {

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case IdRole:
        return QVariant::fromValue<qint64>(m_rows.id(row));
    case DateRole:
        return dateText(m_rows.text(row, DeliveryList::createdAt));
    case Qt::DisplayRole:
    case CinemaRole:
        return qs(m_rows.text(row, DeliveryList::cinema));
    case TitleRole:
        return qs(m_rows.text(row, DeliveryList::title));
    case DriveRole:
        return qs(m_rows.text(row, DeliveryList::driveLabel));
    case ResultRole:
        return qs(m_rows.text(row, DeliveryList::result));
    case ResultToneRole:
        return resultTone(m_rows.text(row, DeliveryList::result));
    case ModeRole:
        return qs(m_rows.text(row, DeliveryList::mode));
    case AssetsRole:
        return assetsText(m_rows.assetsTotal(row), m_rows.assetsFailed(row));
    case SelectedRole:
        return m_selectedIDs.contains(m_rows.id(row));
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

// A reset would make the view destroy and rebuild every row it shows, which costs more than the
// query on each keystroke. Instead the list is told what changed: rows added or dropped at the
// end, and the rows in between that now hold another entry. The view keeps its row items and only
// refills those, and an unchanged list (one more letter that matches the same rows) costs nothing.
void DeliveryListModel::setRows(DeliveryList rows)
{
    const int oldCount = count();
    const int newCount = static_cast<int>(rows.size());
    const int common = std::min(oldCount, newCount);
    const auto sameAt = [&](int row) {
        return m_rows.id(static_cast<std::size_t>(row)) == rows.id(static_cast<std::size_t>(row));
    };
    int firstChanged = 0;
    while (firstChanged < common && sameAt(firstChanged))
        ++firstChanged;
    int lastChanged = common - 1;
    while (lastChanged >= firstChanged && sameAt(lastChanged))
        --lastChanged;

    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        m_rows = std::move(rows);
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        m_rows = std::move(rows);
        endInsertRows();
    } else {
        m_rows = std::move(rows);
    }
    if (firstChanged <= lastChanged)
        emit dataChanged(index(firstChanged), index(lastChanged));
    if (newCount != oldCount)
        emit countChanged();
    emit rowsReplaced();
}

void DeliveryListModel::setSelectedIDs(const QSet<qint64> &ids)
{
    if (ids == m_selectedIDs)
        return;
    m_selectedIDs = ids;
    if (!m_rows.empty())
        emit dataChanged(index(0), index(count() - 1), {SelectedRole});
}

QString DeliveryListModel::dateText(std::string_view createdAt)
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

QString DeliveryListModel::resultTone(std::string_view result)
{
    if (result == "VALID")
        return QStringLiteral("success");
    if (result == "CANCELLED")
        return QStringLiteral("warning");
    return QStringLiteral("error");
}

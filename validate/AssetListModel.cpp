/*
 * Holds a run's asset records and answers the list view's role queries from them, working out each
 * value when asked. append() and clear() are the two ways the rows change; both keep the running
 * size total in step and announce count and total with one signal. The symbol and colour are not
 * stored: data() derives them from the record's label through the two static functions at the end.
 */
#include "AssetListModel.h"

#include "AssetStatus.h"

using corvella::AssetRecord;
using corvella::AssetStatus;

namespace {

// Case-sensitive, so callers pass lower-cased text and lower-case words.
bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// symbolNameFor() repeats these words for "film"; change both together or symbol and colour
// disagree.
bool isPictureMxf(const QString &lower)
{
    return lower.endsWith(QLatin1String(".mxf")) && containsAny(lower, {"picture", "j2c", "video"});
}

} // namespace

AssetListModel::AssetListModel(QObject *parent) : QAbstractListModel(parent) {}

int AssetListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant AssetListModel::data(const QModelIndex &index, int role) const
{
    // The negative check must precede the cast to size_t, which would turn -1 into a huge index.
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const AssetRecord &record = m_records[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return QString::fromStdString(record.label);
    case StatusRole:
        return QString::fromLatin1(corvella::assetStatusWord(record.status));
    case GoodRole:
        // The tab's runs are full ones, where an asset left unhashed fails the package.
        return !corvella::countsAsFailed(record.status, false);
    case HasSizeRole:
        return record.size.has_value();
    case SizeRole:
        // An unknown size and an empty file both give 0; HasSizeRole tells them apart.
        return QVariant::fromValue<qint64>(record.size.value_or(0));
    case DetailRole:
        return QString::fromStdString(record.detail);
    case SymbolNameRole:
        return symbolNameFor(QString::fromStdString(record.label));
    case IconHexRole:
        return iconHexFor(QString::fromStdString(record.label));
    case IdRole:
        return QString::fromStdString(record.id.toString());
    default:
        return {};
    }
}

QHash<int, QByteArray> AssetListModel::roleNames() const
{
    return {
        {LabelRole, "label"},           {StatusRole, "status"},   {GoodRole, "good"},
        {HasSizeRole, "hasSize"},       {SizeRole, "size"},       {DetailRole, "detail"},
        {SymbolNameRole, "symbolName"}, {IconHexRole, "iconHex"}, {IdRole, "assetId"},
    };
}

void AssetListModel::append(const AssetRecord &record)
{
    const int row = count();
    // The new row's index is the old count, so this must run before push_back.
    beginInsertRows({}, row, row);
    m_records.push_back(record);
    m_totalSize += record.size.value_or(0);
    endInsertRows();
    // Sent last, so listeners read the new count and total: sizes 100, none and 50 give 3 and 150.
    emit countChanged();
}

void AssetListModel::clear()
{
    // Clearing an empty list sends no reset and no signal.
    if (m_records.empty())
        return;
    beginResetModel();
    m_records.clear();
    m_totalSize = 0;
    endResetModel();
    emit countChanged();
}

QString AssetListModel::symbolNameFor(const QString &label)
{
    const QString lower = label.toLower();
    if (lower.endsWith(QLatin1String(".mxf"))) {
        // Picture words win: "Video_Audio.mxf" gives "film", never "waveform".
        if (containsAny(lower, {"picture", "j2c", "video"}))
            return QStringLiteral("film");
        if (containsAny(lower, {"audio", "pcm", "sound"}))
            return QStringLiteral("waveform");
        return QStringLiteral("doc.fill");
    }
    // "cpl" may stand anywhere in the name.
    if (lower.endsWith(QLatin1String(".xml")))
        return lower.contains(QLatin1String("cpl")) ? QStringLiteral("doc.richtext")
                                                    : QStringLiteral("doc.text");
    return QStringLiteral("doc");
}

QString AssetListModel::iconHexFor(const QString &label)
{
    const QString lower = label.toLower();
    if (isPictureMxf(lower))
        return QStringLiteral("e8a020");
    // "sound" picks the waveform symbol but not the blue.
    if (lower.endsWith(QLatin1String(".mxf")) && containsAny(lower, {"audio", "pcm"}))
        return QStringLiteral("4a9eff");
    return {};
}

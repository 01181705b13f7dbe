#pragma once

#include "DeliveryList.h"

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The delivery log's rows as the Deliveries tab lists them, newest first, with the texts of the
// table's cells and whether each row is selected. Each reload replaces the rows; texts are made
// only for the rows the view asks for, so a long list costs its rows alone.
class DeliveryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The list belongs to a DeliveriesViewModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        DateRole, // createdAt with each "T" as two spaces
        CinemaRole,
        TitleRole,
        DriveRole,
        ResultRole,
        ResultToneRole, // "success", "warning" or "error": the colour of the result text
        ModeRole,
        AssetsRole, // "8/10": passed of total
        SelectedRole
    };
    Q_ENUM(Role)

    explicit DeliveryListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    const corvella::DeliveryList &rows() const { return m_rows; }
    void setRows(corvella::DeliveryList rows);
    // Which rows show as selected; ids of rows not listed are ignored.
    void setSelectedIDs(const QSet<qint64> &ids);

    // The row index of the id, or -1.
    int indexOf(qint64 id) const { return static_cast<int>(m_rows.indexOf(id)); }
    qint64 idAt(int row) const { return m_rows.id(static_cast<std::size_t>(row)); }
    // Bytes held by the listed rows.
    std::size_t memoryBytes() const { return m_rows.memoryBytes(); }

    // "2025-03-01T10:20:30Z" as "2025-03-01  10:20:30Z".
    static QString dateText(std::string_view createdAt);
    // Assets passed of all: "8/10".
    static QString assetsText(std::int64_t total, std::int64_t failed);
    // Only the exact words "VALID" and "CANCELLED" are good or cancelled; anything else is shown
    // as an error.
    static QString resultTone(std::string_view result);

signals:
    void countChanged();
    // After setRows(): the model holds the new rows and its views have been told.
    void rowsReplaced();

private:
    corvella::DeliveryList m_rows;
    QSet<qint64> m_selectedIDs;
};

// The list tells its views what changed between two lists instead of resetting; a view that
// follows only those signals must end up with exactly the new rows.
#include "DeliveryListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvella::DeliveryList;

namespace {

DeliveryList listOf(const std::vector<qint64> &ids)
{
    DeliveryList list;
    for (const qint64 id : ids) {
        const std::string title = "title " + std::to_string(id);
        list.append(id, {"2025-03-01T10:20:30Z", "cinema", "1", "drive", title, "full", "VALID"}, 4,
                    0);
    }
    return list;
}

// What a view knows of the model: the title of each row, kept up to date from the signals alone.
class Mirror
{
public:
    explicit Mirror(DeliveryListModel &model) : m_model(model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 m_titles.insert(m_titles.begin() + row, title(row));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int first, int last) {
                             m_titles.erase(m_titles.begin() + first, m_titles.begin() + last + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             for (int row = from.row(); row <= to.row(); ++row)
                                 m_titles[static_cast<std::size_t>(row)] = title(row);
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] {
            m_titles.clear();
            for (int row = 0; row < m_model.rowCount(); ++row)
                m_titles.push_back(title(row));
        });
    }

    std::vector<QString> titles() const { return m_titles; }

private:
    QString title(int row) const
    {
        return m_model.data(m_model.index(row), DeliveryListModel::TitleRole).toString();
    }

    DeliveryListModel &m_model;
    std::vector<QString> m_titles;
};

std::vector<QString> titlesOf(const std::vector<qint64> &ids)
{
    std::vector<QString> titles;
    for (const qint64 id : ids)
        titles.push_back(QStringLiteral("title ") + QString::number(id));
    return titles;
}

TEST(DeliveryListModel, ViewsFollowingTheSignalsSeeTheNewRows)
{
    DeliveryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Mirror mirror(model);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counts(&model, &DeliveryListModel::countChanged);

    const std::vector<std::vector<qint64>> steps = {
        {9, 8, 7, 6, 5, 4, 3, 2, 1}, // from empty
        {9, 7, 5, 3, 1},             // a search narrows the list
        {9, 7, 5, 3, 1},             // one more letter, same rows
        {7, 5, 3, 1},                // the first row drops out
        {7, 6, 5, 3, 1},             // a row in the middle comes back
        {12, 11, 10, 9, 8, 7, 6},    // new entries logged, the old ones filtered out
        {},
        {3},
    };
    for (const auto &ids : steps) {
        changes.clear();
        model.setRows(listOf(ids));
        EXPECT_EQ(model.count(), static_cast<int>(ids.size()));
        EXPECT_EQ(mirror.titles(), titlesOf(ids));
        for (std::size_t row = 0; row < ids.size(); ++row)
            EXPECT_EQ(model.idAt(static_cast<int>(row)), ids[row]);
    }
    EXPECT_EQ(counts.count(), 7);

    // The same rows again tell the view nothing at all.
    model.setRows(listOf({3}));
    EXPECT_EQ(changes.count(), 0);
}

TEST(DeliveryListModel, SelectionIsShownByIdAndOnlyForListedRows)
{
    DeliveryListModel model;
    model.setRows(listOf({3, 2, 1}));
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setSelectedIDs({2, 99});
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(2).value<QList<int>>(), QList<int>{DeliveryListModel::SelectedRole});
    const auto selected = [&model](int row) {
        return model.data(model.index(row), DeliveryListModel::SelectedRole).toBool();
    };
    EXPECT_FALSE(selected(0));
    EXPECT_TRUE(selected(1));
    // The flag follows the id, not the place: the row moves up, its selection with it.
    model.setRows(listOf({2, 1}));
    EXPECT_TRUE(selected(0));
    EXPECT_FALSE(selected(1));
}

} // namespace

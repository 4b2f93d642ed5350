#pragma once

// The board's row index list: one (product name, product identifier) pair per board row, in row
// order; pair k belongs to board row k + 1 (row 0 is the header). It maps rows to products and back.

#include <QString>
#include <QVector>

class BoardRowIndex
{
public:
    struct Pair
    {
        QString name;
        QString productId;
    };

    void clear() { m_pairs.clear(); }
    void append(const QString &name, const QString &productId) { m_pairs.push_back({name, productId}); }
    int count() const { return int(m_pairs.size()); }
    bool isEmpty() const { return m_pairs.isEmpty(); }
    const Pair &at(int k) const { return m_pairs.at(k); }
    // Index of the first pair whose name part equals name; -1 when none.
    int indexOfName(const QString &name) const;
    // Index of the first pair with that identifier; -1 when none.
    int indexOfProduct(const QString &productId) const;
    // The "name=identifier" text of pair k (empty when out of range).
    QString pairText(int k) const;

private:
    QVector<Pair> m_pairs;
};

// Row lookup of the board for a product identifier:
//  -2 when the custom product list is empty (the caller then uses the product's position in the
//     product master store as the row),
//  -1 when the product has no row (no master record, or no pair with its name),
//  otherwise the 0-based index of the product's pair in the row index list.
// productName is the name of the first master record with that identifier (empty = none).
int findBoardRow(const BoardRowIndex &rows, bool customListEmpty, const QString &productName);

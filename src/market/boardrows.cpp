#include "market/boardrows.h"

int BoardRowIndex::indexOfName(const QString &name) const
{
    for (int k = 0; k < m_pairs.size(); ++k)
        if (m_pairs[k].name == name)
            return k;
    return -1;
}

int BoardRowIndex::indexOfProduct(const QString &productId) const
{
    for (int k = 0; k < m_pairs.size(); ++k)
        if (m_pairs[k].productId == productId)
            return k;
    return -1;
}

QString BoardRowIndex::pairText(int k) const
{
    if (k < 0 || k >= m_pairs.size())
        return {};
    return m_pairs[k].name + QLatin1Char('=') + m_pairs[k].productId;
}

int findBoardRow(const BoardRowIndex &rows, bool customListEmpty, const QString &productName)
{
    if (customListEmpty)
        return -2;
    if (productName.isEmpty())
        return -1;
    return rows.indexOfName(productName);
}

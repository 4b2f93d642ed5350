#include "ui/popuphistorydialog.h"

#include "ui/cellgrid.h"
#include "ui/slidingpopup.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

PopupHistoryDialog::PopupHistoryDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PopupHistoryDialog"));
    setWindowTitle(QStringLiteral("訊息記錄"));
    m_grid = new CellGrid(1, 2, this);
    m_grid->setObjectName(QStringLiteral("popupHistoryGrid"));
    m_grid->setText(0, 0, QStringLiteral("時間"));
    m_grid->setText(0, 1, QStringLiteral("訊息"));
    m_grid->setColumnWidths({80, 420});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
    resize(560, 360);
    refresh();
}

void PopupHistoryDialog::refresh()
{
    const QList<PopupRecord> entries = PopupHistory::entries();
    CellModel *cells = m_grid->cells();
    RowUpdate batch(cells);
    cells->setRowCount(1 + int(entries.size()));
    int row = 1;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it, ++row) {
        cells->setText(row, 0, it->time.toString(QStringLiteral("HH:mm:ss")));
        // One line per pop-up; its line breaks become blanks.
        cells->setText(row, 1, QString(it->text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
}

int PopupHistoryDialog::rowCount() const
{
    return m_grid->rows() - 1;
}

QString PopupHistoryDialog::timeAt(int i) const
{
    return m_grid->text(i + 1, 0);
}

QString PopupHistoryDialog::textAt(int i) const
{
    return m_grid->text(i + 1, 1);
}

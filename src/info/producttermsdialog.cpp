#include "info/producttermsdialog.h"

#include "info/accountrules.h"
#include "info/infonewscontext.h"
#include "ui/cellgrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QColor Aqua(0, 255, 255);
constexpr int Columns = 9;
constexpr int ColName = 0, ColState = 8;
} // namespace

ProductTermsDialog::ProductTermsDialog(const InfoNewsContext *ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("ProductTermsDialog"));
    setWindowTitle(QStringLiteral("商品資訊"));
    setModal(true);

    m_termsGrid = new CellGrid(1, Columns, this);
    m_termsGrid->setObjectName(QStringLiteral("termsGrid"));
    m_termsGrid->setDefaultColors(Qt::white, Qt::black);
    m_termsGrid->setShowGrid(false);
    m_termsGrid->setUniformRowHeight(25);
    m_termsGrid->setColumnWidths({110, 120, 130, 130, 100, 70, 140, 140, 80});
    QFont bold = m_termsGrid->font();
    bold.setBold(true);
    m_termsGrid->setAlternateFont(bold);
    m_termsGrid->setStyleHook([this](int row, int, const Cell &, CellStyle &st) {
        st.borders = {};
        if (row > 0 && row == m_selected) {
            st.borders.top = Aqua;
            st.borders.bottom = Aqua;
        }
    });
    connect(m_termsGrid, &CellGrid::cellClicked, this, [this](int row, int) { selectRow(row); });

    const QString limitStyle = QStringLiteral("QLabel { color: red; font-weight: bold; }");
    m_totalLimitLabel = new QLabel(this);
    m_totalLimitLabel->setObjectName(QStringLiteral("totalLimitLabel"));
    m_totalLimitLabel->setStyleSheet(limitStyle);
    m_maxHoldingLabel = new QLabel(this);
    m_maxHoldingLabel->setObjectName(QStringLiteral("maxHoldingLabel"));
    m_maxHoldingLabel->setStyleSheet(limitStyle);

    auto *limits = new QHBoxLayout;
    limits->addWidget(new QLabel(QStringLiteral("總商品口數上限："), this));
    limits->addWidget(m_totalLimitLabel);
    limits->addSpacing(30);
    limits->addWidget(new QLabel(QStringLiteral("總商品留倉口數上限："), this));
    limits->addWidget(m_maxHoldingLabel);
    limits->addStretch();
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    limits->addWidget(close);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_termsGrid, 1);
    lay->addLayout(limits);
    resize(1060, 420);
}

void ProductTermsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fill();
}

void ProductTermsDialog::fill()
{
    m_selected = -1;
    CellModel *m = m_termsGrid->cells();
    RowUpdate batch(m);
    m->setRowCount(1);
    m->clearCells();
    const QStringList headers = productInfoHeaders();
    for (int c = 0; c < Columns; ++c) {
        m->setText(0, c, headers[c]);
        m->setAlignment(0, c, Qt::AlignCenter);
    }
    if (m_ctx) {
        m_totalLimitLabel->setText(overallLimitText(m_ctx->member.totalLotLimit));
        m_maxHoldingLabel->setText(overallLimitText(m_ctx->member.maxOpenLots));
    }
    if (!m_ctx || !m_ctx->productMaster || !m_ctx->classParams || m_ctx->productMaster->isEmpty()
        || m_ctx->classParams->isEmpty())
        return;
    const auto *master = m_ctx->productMaster;
    const auto *params = m_ctx->classParams;
    m->setRowCount(master->count() + 1);
    try {
        for (int i = 0; i < master->count(); ++i) {
            const ProductMasterRecord product = master->at(i);
            const int p = findClassParam(*params, product.classCode());
            if (p < 0)
                continue;
            const QStringList texts = productInfoRow(trimField(product.productName()), params->at(p));
            const int row = i + 1;
            for (int c = 0; c < Columns; ++c) {
                Cell cell;
                cell.text = texts[c];
                cell.alignment = c == ColName ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
                if (c == ColName) {
                    cell.foreground = QColor(255, 255, 0);
                    cell.fontFace = 1;
                }
                if (c == ColState && product.acceptsOrders() == 0)
                    cell.foreground = QColor(255, 0, 0);
                m->setCell(row, c, cell);
            }
        }
    } catch (...) {
        // rows already written stay
    }
}

void ProductTermsDialog::selectRow(int row)
{
    m_selected = row;
    m_termsGrid->viewport()->update();
}

#include "ui/cellgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {
const Cell &emptyCell()
{
    static const Cell c;
    return c;
}
} // namespace

// ---------------------------------------------------------------- CellModel

CellModel::CellModel(int rows, int columns, QObject *parent) : QAbstractTableModel(parent)
{
    resizeStorage(std::max(0, rows), std::max(0, columns));
}

int CellModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }
int CellModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_cols; }

QVariant CellModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !valid(index.row(), index.column()))
        return {};
    const Cell &c = m_cells[index.row() * m_cols + index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return c.text;
    case Qt::ForegroundRole:
        return c.foreground.isValid() ? QVariant(c.foreground) : QVariant();
    case Qt::BackgroundRole:
        return c.background.isValid() ? QVariant(c.background) : QVariant();
    case Qt::TextAlignmentRole:
        return int(c.alignment);
    case Qt::CheckStateRole:
        return c.kind == CellKind::CheckBox ? QVariant(int(c.checked ? Qt::Checked : Qt::Unchecked)) : QVariant();
    default:
        return {};
    }
}

QVariant CellModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The header shows row 0; a model with columns but no rows yet has no header text.
    if (orientation != Qt::Horizontal || m_fixedRows < 1 || m_rows < 1 || section < 0 || section >= m_cols)
        return {};
    const Cell &c = m_cells[section];
    if (role == Qt::DisplayRole)
        return c.text;
    if (role == Qt::TextAlignmentRole)
        return int(c.alignment);
    return {};
}

Qt::ItemFlags CellModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void CellModel::resizeStorage(int rows, int columns)
{
    if (columns == m_cols) {
        m_cells.resize(qsizetype(rows) * columns);
    } else {
        QVector<Cell> next(qsizetype(rows) * columns);
        const int keepRows = std::min(rows, m_rows);
        const int keepCols = std::min(columns, m_cols);
        for (int r = 0; r < keepRows; ++r)
            for (int c = 0; c < keepCols; ++c)
                next[r * columns + c] = m_cells[r * m_cols + c];
        m_cells.swap(next);
    }
    m_rows = rows;
    m_cols = columns;
    m_dirtyMin.fill(-1, rows);
    m_dirtyMax.fill(-1, rows);
    m_dirtyRows.clear();
}

void CellModel::setRowCount(int rows)
{
    rows = std::max(0, rows);
    if (rows == m_rows)
        return;
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        resizeStorage(rows, m_cols);
        endInsertRows();
    } else {
        beginRemoveRows({}, rows, m_rows - 1);
        resizeStorage(rows, m_cols);
        endRemoveRows();
        const auto before = m_spans.size();
        m_spans.erase(std::remove_if(m_spans.begin(), m_spans.end(), [&](const Span &s) { return s.row >= rows; }),
                      m_spans.end());
        if (m_spans.size() != before)
            emit spansChanged();
    }
}

void CellModel::setColumnCount(int columns)
{
    columns = std::max(0, columns);
    if (columns == m_cols)
        return;
    beginResetModel();
    resizeStorage(m_rows, columns);
    endResetModel();
}

void CellModel::setSize(int rows, int columns)
{
    setColumnCount(columns);
    setRowCount(rows);
}

void CellModel::clearCells()
{
    beginResetModel();
    for (Cell &c : m_cells)
        c = Cell();
    m_dirtyRows.clear();
    std::fill(m_dirtyMin.begin(), m_dirtyMin.end(), -1);
    std::fill(m_dirtyMax.begin(), m_dirtyMax.end(), -1);
    endResetModel();
    if (m_fixedRows > 0 && m_cols > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
}

void CellModel::clearRows(int first)
{
    first = std::max(0, first);
    if (first >= m_rows || m_cols == 0)
        return;
    for (int i = first * m_cols; i < m_rows * m_cols; ++i)
        m_cells[i] = Cell();
    emit dataChanged(index(first, 0), index(m_rows - 1, m_cols - 1));
}

void CellModel::setFixedRows(int n)
{
    m_fixedRows = std::max(0, n);
    if (m_cols > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
}

const Cell &CellModel::cell(int row, int col) const
{
    return valid(row, col) ? m_cells[row * m_cols + col] : emptyCell();
}

void CellModel::touch(int row, int col)
{
    if (m_batch > 0) {
        if (m_dirtyMin[row] < 0) {
            m_dirtyRows.push_back(row);
            m_dirtyMin[row] = m_dirtyMax[row] = col;
        } else {
            m_dirtyMin[row] = std::min(m_dirtyMin[row], col);
            m_dirtyMax[row] = std::max(m_dirtyMax[row], col);
        }
        return;
    }
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
    if (row < m_fixedRows)
        emit headerDataChanged(Qt::Horizontal, col, col);
}

void CellModel::beginUpdate() { ++m_batch; }

void CellModel::endUpdate()
{
    if (m_batch == 0 || --m_batch > 0)
        return;
    for (int row : std::as_const(m_dirtyRows)) {
        if (row >= m_rows)
            continue;
        const int lo = m_dirtyMin[row], hi = m_dirtyMax[row];
        m_dirtyMin[row] = m_dirtyMax[row] = -1;
        emit dataChanged(index(row, lo), index(row, hi));
        if (row < m_fixedRows)
            emit headerDataChanged(Qt::Horizontal, lo, hi);
    }
    m_dirtyRows.clear();
}

#define CELL_SETTER(expr_cmp, assign)   \
    if (!valid(row, col))               \
        return;                         \
    Cell *c = at(row, col);             \
    if (expr_cmp)                       \
        return;                         \
    assign;                             \
    touch(row, col);

void CellModel::setCell(int row, int col, const Cell &v)
{
    if (!valid(row, col))
        return;
    *at(row, col) = v;
    touch(row, col);
}

void CellModel::setText(int row, int col, const QString &text) { CELL_SETTER(c->text == text, c->text = text) }
void CellModel::setForeground(int row, int col, const QColor &v) { CELL_SETTER(c->foreground == v, c->foreground = v) }
void CellModel::setBackground(int row, int col, const QColor &v) { CELL_SETTER(c->background == v, c->background = v) }
void CellModel::setAlignment(int row, int col, Qt::Alignment a) { CELL_SETTER(c->alignment == a, c->alignment = a) }
void CellModel::setChecked(int row, int col, bool v) { CELL_SETTER(c->checked == v, c->checked = v) }
void CellModel::setKind(int row, int col, CellKind k) { CELL_SETTER(c->kind == k, c->kind = k) }
void CellModel::setImage(int row, int col, int image) { CELL_SETTER(c->image == image, c->image = image) }
void CellModel::setFontFace(int row, int col, int face) { CELL_SETTER(c->fontFace == face, c->fontFace = face) }
void CellModel::setBar(int row, int col, const CellBar &b)
{
    CELL_SETTER(c->bar.fraction == b.fraction && c->bar.color == b.color && c->bar.background == b.background
                    && c->bar.side == b.side && c->bar.showText == b.showText,
                c->bar = b)
}
#undef CELL_SETTER

void CellModel::setColumnAlignment(int col, Qt::Alignment a, int firstRow)
{
    if (col < 0 || col >= m_cols)
        return;
    RowUpdate batch(this);
    for (int r = std::max(0, firstRow); r < m_rows; ++r)
        setAlignment(r, col, a);
}

void CellModel::mergeCells(int row, int col, int rowSpan, int colSpan)
{
    if (!valid(row, col) || rowSpan < 1 || colSpan < 1)
        return;
    for (Span &s : m_spans) {
        if (s.row == row && s.col == col) {
            s.rowSpan = rowSpan;
            s.colSpan = colSpan;
            emit spansChanged();
            return;
        }
    }
    m_spans.push_back({row, col, rowSpan, colSpan});
    emit spansChanged();
}

void CellModel::clearMerges()
{
    if (m_spans.isEmpty())
        return;
    m_spans.clear();
    emit spansChanged();
}

// ---------------------------------------------------------------- CellDelegate

CellDelegate::CellDelegate(CellGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void CellDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CellModel *m = m_grid->m_model;
    const int row = index.row(), col = index.column();
    const Cell &c = m->cell(row, col);

    CellStyle st;
    st.foreground = c.foreground.isValid() ? c.foreground : m_grid->m_defaultText;
    if (c.background.isValid())
        st.background = c.background;
    else if (m_grid->m_banding && row >= m->fixedRows())
        st.background = ((row - m->fixedRows()) % 2 == 0) ? m_grid->m_band1 : m_grid->m_band2;
    else
        st.background = m_grid->m_defaultBackground;
    if (m_grid->m_styleHook) {
        try {
            m_grid->m_styleHook(row, col, c, st);
        } catch (...) {
            // a failing hook leaves the cell in its own colours
        }
    }

    const QRect r = option.rect;
    p->save();
    p->fillRect(r, st.background);

    if (c.bar.fraction >= 0.0f) {
        if (c.bar.background.isValid())
            p->fillRect(r, c.bar.background);
        const float f = std::clamp(c.bar.fraction, 0.0f, 1.0f);
        const int w = int(r.width() * f + 0.5f);
        if (w > 0) {
            QRect b = r;
            if (c.bar.side == BarSide::FromRight)
                b.setLeft(r.right() - w + 1);
            else
                b.setWidth(w);
            p->fillRect(b, c.bar.color);
        }
    }

    const QFont &font = c.fontFace == 1 ? m_grid->m_altFont : m_grid->font();
    const QRect textRect = r.adjusted(3, 0, -3, 0);
    switch (c.kind) {
    case CellKind::CheckBox: {
        QStyleOptionButton opt;
        const int s = std::min(r.height() - 4, 14);
        opt.rect = QRect(r.x() + 3, r.y() + (r.height() - s) / 2, s, s);
        opt.state = QStyle::State_Enabled | (c.checked ? QStyle::State_On : QStyle::State_Off);
        m_grid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, p, m_grid);
        if (!c.text.isEmpty()) {
            p->setFont(font);
            p->setPen(st.foreground);
            p->drawText(textRect.adjusted(s + 4, 0, 0, 0), int(c.alignment), c.text);
        }
        break;
    }
    case CellKind::Button: {
        QStyleOptionButton opt;
        opt.rect = r.adjusted(1, 1, -1, -1);
        opt.state = QStyle::State_Enabled | QStyle::State_Raised;
        opt.text = c.text;
        opt.palette = m_grid->palette();
        p->setFont(font);
        m_grid->style()->drawControl(QStyle::CE_PushButton, &opt, p, m_grid);
        break;
    }
    case CellKind::Image: {
        const auto &imgs = m_grid->m_images;
        if (c.image >= 0 && c.image < imgs.size()) {
            const QPixmap &pm = imgs[c.image];
            const QSize s = pm.size().scaled(r.size() - QSize(2, 2), Qt::KeepAspectRatio).boundedTo(pm.size());
            const QRect ir(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2, s.width(),
                           s.height());
            p->drawPixmap(ir, pm);
        }
        break;
    }
    case CellKind::Text:
        if ((c.bar.fraction < 0.0f || c.bar.showText) && !c.text.isEmpty()) {
            p->setFont(font);
            p->setPen(st.foreground);
            p->drawText(textRect, int(c.alignment), c.text);
        }
        break;
    }

    const CellBorders &b = st.borders;
    if (b.top.isValid() || b.bottom.isValid() || b.left.isValid() || b.right.isValid()) {
        const int w = std::max(1, b.width);
        if (b.top.isValid())
            p->fillRect(QRect(r.left(), r.top(), r.width(), w), b.top);
        if (b.bottom.isValid())
            p->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), b.bottom);
        if (b.left.isValid())
            p->fillRect(QRect(r.left(), r.top(), w, r.height()), b.left);
        if (b.right.isValid())
            p->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), b.right);
    }
    p->restore();
}

QSize CellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const Cell &c = m_grid->m_model->cell(index.row(), index.column());
    const QFontMetrics fm(c.fontFace == 1 ? m_grid->m_altFont : m_grid->font());
    int w = fm.horizontalAdvance(c.text) + 8;
    if (c.kind == CellKind::CheckBox)
        w += 18;
    if (c.kind == CellKind::Image && c.image >= 0 && c.image < m_grid->m_images.size())
        w = std::max(w, m_grid->m_images[c.image].width() + 4);
    return {w, fm.height() + 6};
}

// ---------------------------------------------------------------- CellGrid

CellGrid::CellGrid(QWidget *parent) : CellGrid(0, 0, parent) {}

CellGrid::CellGrid(int rows, int columns, QWidget *parent)
    : QTableView(parent), m_model(new CellModel(rows, columns, this)), m_delegate(new CellDelegate(this))
{
    init();
}

void CellGrid::init()
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::ClickFocus);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(8);
    m_band1 = QColor(25, 25, 25);
    m_band2 = QColor(38, 38, 38);
    m_altFont = font();

    connect(m_model, &CellModel::spansChanged, this, &CellGrid::applySpans);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CellGrid::applyFixedRows);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyFixedRows();
        applySpans();
    });
    applyFixedRows();
    applyHeaderStyle();
}

void CellGrid::applySpans()
{
    clearSpans();
    for (const auto &s : m_model->spans())
        if (s.rowSpan > 1 || s.colSpan > 1)
            setSpan(s.row, s.col, s.rowSpan, s.colSpan);
}

void CellGrid::applyFixedRows()
{
    const bool header = m_headerFromFirstRow && m_model->fixedRows() >= 1;
    horizontalHeader()->setVisible(header);
    if (m_model->rows() > 0)
        setRowHidden(0, header);
}

void CellGrid::setHeaderFromFirstRow(bool on)
{
    m_headerFromFirstRow = on;
    applyFixedRows();
}

void CellGrid::applyHeaderStyle()
{
    const QString css = QStringLiteral(
                            "QTableView { background-color: %1; gridline-color: %2; color: %3; }"
                            "QHeaderView { background-color: %1; border: 0px; }"
                            "QHeaderView::section { color: %4; border: 0px; border-right: 1px solid %2;"
                            " border-bottom: 1px solid %2; padding: 0px 2px;"
                            " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %5, stop:1 %6); }")
                            .arg(m_defaultBackground.name(), m_gridLine.name(), m_defaultText.name(),
                                 m_headerText.name(), m_headerFrom.name(), m_headerTo.name());
    setStyleSheet(css);
}

void CellGrid::setDefaultColors(const QColor &text, const QColor &background)
{
    m_defaultText = text;
    m_defaultBackground = background;
    applyHeaderStyle();
    viewport()->update();
}

void CellGrid::setBanding(bool on, const QColor &first, const QColor &second)
{
    m_banding = on;
    m_band1 = first;
    m_band2 = second;
    viewport()->update();
}

void CellGrid::setGridLineColor(const QColor &c)
{
    m_gridLine = c;
    applyHeaderStyle();
}

void CellGrid::setHeaderColors(const QColor &text, const QColor &from, const QColor &to)
{
    m_headerText = text;
    m_headerFrom = from;
    m_headerTo = to;
    applyHeaderStyle();
}

void CellGrid::setAlternateFont(const QFont &f)
{
    m_altFont = f;
    m_altFont.setPointSize(font().pointSize());
    viewport()->update();
}

void CellGrid::setGridFont(const QFont &f)
{
    setFont(f);
    horizontalHeader()->setFont(f);
    m_altFont.setPointSize(f.pointSize());
    viewport()->update();
}

void CellGrid::setGridPointSize(int points)
{
    if (points <= 0)
        return;
    QFont f = font();
    f.setPointSize(points);
    setGridFont(f);
}

void CellGrid::setColumnWidths(const QVector<int> &widths)
{
    for (int i = 0; i < widths.size() && i < m_model->columns(); ++i)
        setColumnWidth(i, widths[i]);
}

void CellGrid::setUniformRowHeight(int px)
{
    m_rowHeight = px;
    verticalHeader()->setDefaultSectionSize(px);
    for (int r = 0; r < m_model->rows(); ++r)
        setRowHeight(r, px);
    horizontalHeader()->setFixedHeight(px);
}

int CellGrid::contentWidth(int col) const
{
    int w = 0;
    const QFontMetrics hfm(horizontalHeader()->font());
    for (int r = 0; r < m_model->rows(); ++r) {
        const Cell &c = m_model->cell(r, col);
        if (r < m_model->fixedRows()) {
            w = std::max(w, hfm.horizontalAdvance(c.text) + 10);
            continue;
        }
        w = std::max(w, m_delegate->sizeHint(QStyleOptionViewItem(), m_model->index(r, col)).width());
    }
    return w;
}

void CellGrid::fitColumnsToContent(const QVector<int> &columns)
{
    if (columns.isEmpty()) {
        for (int c = 0; c < m_model->columns(); ++c)
            setColumnWidth(c, std::max(16, contentWidth(c)));
        return;
    }
    for (int c : columns)
        if (c >= 0 && c < m_model->columns())
            setColumnWidth(c, std::max(16, contentWidth(c)));
}

void CellGrid::fitRowsToContent(const QVector<int> &rows)
{
    const int h = std::max(QFontMetrics(font()).height(), QFontMetrics(m_altFont).height()) + 6;
    auto fit = [&](int r) {
        if (r < 0 || r >= m_model->rows())
            return;
        if (r == 0 && m_headerFromFirstRow && m_model->fixedRows() >= 1)
            horizontalHeader()->setFixedHeight(QFontMetrics(horizontalHeader()->font()).height() + 6);
        else
            setRowHeight(r, h);
    };
    if (rows.isEmpty()) {
        verticalHeader()->setDefaultSectionSize(h);
        for (int r = 0; r < m_model->rows(); ++r)
            fit(r);
    } else {
        for (int r : rows)
            fit(r);
    }
}

int CellGrid::rowPixelHeight(int row) const
{
    if (row == 0 && m_headerFromFirstRow && m_model->fixedRows() >= 1)
        return headerPixelHeight();
    if (row >= 0 && row < m_model->rows() && !isRowHidden(row))
        return rowHeight(row);
    return verticalHeader()->defaultSectionSize();
}

int CellGrid::headerPixelHeight() const
{
    if (!horizontalHeader()->isVisible() && !horizontalHeader()->isVisibleTo(const_cast<CellGrid *>(this)))
        return 0;
    const int h = horizontalHeader()->height();
    return h > 0 ? h : horizontalHeader()->sizeHint().height();
}

void CellGrid::keyPressEvent(QKeyEvent *event)
{
    if (m_ignoreKeys) {
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CellGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (!idx.isValid())
        return;
    const int row = idx.row(), col = idx.column();
    const Cell &c = m_model->cell(row, col);
    if (c.kind == CellKind::CheckBox) {
        const bool now = !c.checked;
        m_model->setChecked(row, col, now);
        emit checkToggled(row, col, now);
    } else if (c.kind == CellKind::Button) {
        emit buttonClicked(row, col);
    }
    emit cellClicked(row, col);
}

#pragma once

// The string grid every list of the client is built on: a QTableView over a CellModel whose
// cells carry their own text, colours, alignment, bar, check box or button.
//
// Conventions
// - Rows and columns count from 0. With fixedRows() == 1 (the default) row 0 is the header
//   row: it stays in the model (so callers address it as row 0, as the grids' users expect)
//   but the view hides it and shows its texts in the sticky horizontal header.
// - Cells are plain values (Cell). setCell()/setText() outside an update batch emit one
//   dataChanged for that cell; inside a RowUpdate (or beginUpdate()/endUpdate()) the changes
//   are collected and each changed row emits exactly one dataChanged when the batch ends.
// - Painting reads the Cell structs directly (CellModel::cell()); data() serves the usual roles
//   from the stored values without allocating (QString is shared, colours are returned as QColor).
// - Style hooks run at paint time for each visible cell and may change a copy of the cell's
//   style (font colour, background, font) and its borders; they must not change the model.
// - Selection is by mouse only: cellClicked(row, col) is emitted on a left press. Key presses
//   are ignored when setIgnoreKeys(true) (the default).
// - Check box cells toggle on click and emit checkToggled(row, col, checked); button cells emit
//   buttonClicked(row, col).

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVector>

#include <functional>

enum class CellKind : uint8_t { Text, CheckBox, Button, Image };
enum class BarSide : uint8_t { FromLeft, FromRight };

struct CellBar
{
    float fraction = -1.0f;  // < 0: no bar; 0..1 share of the cell width
    QColor color;            // bar colour
    QColor background;       // rest of the cell under a bar; invalid = cell background
    BarSide side = BarSide::FromLeft;
    bool showText = true;    // text drawn over the bar
};

struct Cell
{
    QString text;
    QColor foreground;  // invalid = grid default text colour
    QColor background;  // invalid = banding / grid background
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    CellKind kind = CellKind::Text;
    bool checked = false;  // CheckBox cells
    int image = -1;        // Image cells: index into the grid's image list (-1 = none)
    int fontFace = 0;      // 0 = grid font, 1 = the grid's alternate face (see setAlternateFont)
    CellBar bar;
};

// Borders decided per cell at paint time (style hooks).
struct CellBorders
{
    QColor top, bottom, left, right;  // invalid = no line on that side
    int width = 1;
    void box(const QColor &c) { top = bottom = left = right = c; }
};

// The part of a cell a style hook may change while it is painted.
struct CellStyle
{
    QColor foreground;
    QColor background;
    CellBorders borders;
};

class CellModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CellModel(int rows = 0, int columns = 0, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int rows() const { return m_rows; }
    int columns() const { return m_cols; }
    // Resize, keeping existing cells; new cells are default cells.
    void setRowCount(int rows);
    void setColumnCount(int columns);
    void setSize(int rows, int columns);
    // Remove every cell: all cells become default cells (size kept).
    void clearCells();
    // clear the cells of rows [first, rows()) to default.
    void clearRows(int first);
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int n);

    bool valid(int row, int col) const { return row >= 0 && col >= 0 && row < m_rows && col < m_cols; }
    // Read a cell; an invalid address gives a shared empty cell.
    const Cell &cell(int row, int col) const;
    const QString &text(int row, int col) const { return cell(row, col).text; }

    // Writes; an invalid address is ignored. Unchanged values emit nothing.
    void setCell(int row, int col, const Cell &c);
    void setText(int row, int col, const QString &text);
    void setForeground(int row, int col, const QColor &c);
    void setBackground(int row, int col, const QColor &c);
    void setAlignment(int row, int col, Qt::Alignment a);
    void setBar(int row, int col, const CellBar &bar);
    void setChecked(int row, int col, bool checked);
    void setKind(int row, int col, CellKind kind);
    void setImage(int row, int col, int image);
    void setFontFace(int row, int col, int face);
    // Column-wide defaults applied to every cell of the column (rows >= first).
    void setColumnAlignment(int col, Qt::Alignment a, int firstRow = 0);

    // Batches: between beginUpdate() and endUpdate() changes are collected; endUpdate() emits one
    // dataChanged per changed row (leftmost..rightmost changed column). Batches nest.
    void beginUpdate();
    void endUpdate();

    // Merged cells: the cell (row, col) spans rowSpan x colSpan cells.
    struct Span { int row, col, rowSpan, colSpan; };
    void mergeCells(int row, int col, int rowSpan, int colSpan);
    void clearMerges();
    const QVector<Span> &spans() const { return m_spans; }

signals:
    void spansChanged();

private:
    Cell *at(int row, int col) { return &m_cells[row * m_cols + col]; }
    void touch(int row, int col);
    void resizeStorage(int rows, int columns);

    QVector<Cell> m_cells;
    int m_rows = 0;
    int m_cols = 0;
    int m_fixedRows = 1;
    int m_batch = 0;
    QVector<int> m_dirtyMin;  // per row, -1 = clean
    QVector<int> m_dirtyMax;
    QVector<int> m_dirtyRows;
    QVector<Span> m_spans;
};

// RAII batch: one dataChanged per changed row when it goes out of scope.
class RowUpdate
{
public:
    explicit RowUpdate(CellModel *m) : m_model(m) { m_model->beginUpdate(); }
    ~RowUpdate() { m_model->endUpdate(); }
    RowUpdate(const RowUpdate &) = delete;
    RowUpdate &operator=(const RowUpdate &) = delete;

private:
    CellModel *m_model;
};

class CellGrid;

class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CellDelegate(CellGrid *grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    CellGrid *m_grid;
};

class CellGrid : public QTableView
{
    Q_OBJECT
public:
    explicit CellGrid(QWidget *parent = nullptr);
    explicit CellGrid(int rows, int columns, QWidget *parent = nullptr);

    CellModel *cells() const { return m_model; }

    // Convenience pass-throughs.
    int rows() const { return m_model->rows(); }
    void setText(int row, int col, const QString &t) { m_model->setText(row, col, t); }
    const QString &text(int row, int col) const { return m_model->text(row, col); }

    // Colours used where a cell has none of its own.
    void setDefaultColors(const QColor &text, const QColor &background);
    QColor defaultTextColor() const { return m_defaultText; }
    QColor defaultBackgroundColor() const { return m_defaultBackground; }
    // Alternating row backgrounds for rows below the fixed rows (first band on the first data row).
    void setBanding(bool on, const QColor &first = QColor(25, 25, 25), const QColor &second = QColor(38, 38, 38));
    bool banding() const { return m_banding; }
    void setGridLineColor(const QColor &c);
    // Header (fixed row) colours: text and a vertical gradient from top to bottom.
    void setHeaderColors(const QColor &text, const QColor &from, const QColor &to);
    // Second font face for cells with fontFace == 1 (e.g. a Ming face for names).
    void setAlternateFont(const QFont &f);
    const QFont &alternateFont() const { return m_altFont; }
    // Font of cells and header together (point size).
    void setGridFont(const QFont &f);
    void setGridPointSize(int points);

    // Images for CellKind::Image cells.
    void setImageList(const QVector<QPixmap> &images) { m_images = images; viewport()->update(); }
    const QVector<QPixmap> &imageList() const { return m_images; }

    // Paint-time hook: may change the style and borders of the cell being painted.
    using StyleHook = std::function<void(int row, int col, const Cell &cell, CellStyle &style)>;
    void setStyleHook(StyleHook hook) { m_styleHook = std::move(hook); }
    const StyleHook &styleHook() const { return m_styleHook; }

    void setIgnoreKeys(bool ignore) { m_ignoreKeys = ignore; }
    // Show the model's fixed row 0 as the view's horizontal header (default true).
    void setHeaderFromFirstRow(bool on);

    // Column widths / row heights, in pixels.
    void setColumnWidths(const QVector<int> &widths);
    void setUniformRowHeight(int px);
    // Fit the given columns (all when empty) to their content; rows likewise.
    void fitColumnsToContent(const QVector<int> &columns = {});
    void fitRowsToContent(const QVector<int> &rows = {});
    // Preferred pixel width of a column's content (header included).
    int contentWidth(int col) const;

    // Pixel rectangle of a model cell in viewport coordinates (empty when hidden).
    QRect cellRect(int row, int col) const { return visualRect(m_model->index(row, col)); }
    // Row height of a model row (the header row reports the header height).
    int rowPixelHeight(int row) const;
    int headerPixelHeight() const;

signals:
    void cellClicked(int row, int col);
    void checkToggled(int row, int col, bool checked);
    void buttonClicked(int row, int col);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void init();
    void applySpans();
    void applyFixedRows();
    void applyHeaderStyle();

    CellModel *m_model;
    CellDelegate *m_delegate;
    QColor m_defaultText = Qt::white;
    QColor m_defaultBackground = Qt::black;
    bool m_banding = false;
    QColor m_band1, m_band2;
    QColor m_gridLine = Qt::black;
    QColor m_headerText = Qt::white, m_headerFrom = QColor(38, 38, 38), m_headerTo = QColor(70, 70, 70);
    QFont m_altFont;
    QVector<QPixmap> m_images;
    StyleHook m_styleHook;
    bool m_ignoreKeys = true;
    bool m_headerFromFirstRow = true;
    int m_rowHeight = 20;

    friend class CellDelegate;
};

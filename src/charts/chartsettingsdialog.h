#pragma once

// The "參數設定" dialog of the combined chart: which two sub-charts to show, the periods and
// colours of every line, and the title font size. It edits a working copy of the line settings
// and writes "LineData.dat" and "KChart" on confirm.

#include "charts/charttypes.h"
#include "charts/linesetting.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class ChartSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    ChartSettingsDialog(const QString &dataFolder, QWidget *parent = nullptr);

    PaneKind firstSubChart() const { return m_chart1; }
    PaneKind secondSubChart() const { return m_chart2; }
    int titleFontSize() const { return m_fontSize; }

    // Copies the shared settings into the working copy and shows the dialog modally; true after OK.
    bool openModal(LineSettingList *shared);
    // The steps of openModal without the modal loop.
    void prepare(LineSettingList *shared);
    const LineSettingList &workingCopy() const { return m_work; }
    // The setting names the three rows edit for an entry of the kind list (empty: row hidden).
    static QStringList rowNames(int entry);

    // "確定": kinds, font size, settings copied back, both files rewritten, dialog accepted.
    void confirm();
    void addSelected();
    void removeSelected();
    void clearSubCharts();

    // Replaceable for tests: the colour dialog and the message box.
    std::function<QColor(const QColor &)> pickColor;
    std::function<void(const QString &)> showMessage;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillRows();
    void writeBack();
    void swatchClicked(int row);
    void setSwatch(int row, const QColor &c);
    QColor swatch(int row) const;

    QString m_folder;
    QListWidget *m_kindList = nullptr;     // the eight chart kinds
    QListWidget *m_subChartList = nullptr; // "副圖": the chosen sub-charts, at most two
    QPushButton *m_addButton = nullptr;    // "加入>>"
    QPushButton *m_removeButton = nullptr; // "<<移除"
    QPushButton *m_clearButton = nullptr;  // "全刪"
    QPushButton *m_okButton = nullptr;     // "確定"
    QPushButton *m_cancelButton = nullptr; // "取消"
    QSpinBox *m_fontSizeSpin = nullptr;

    LineSettingList *m_shared = nullptr;
    LineSettingList m_work;
    PaneKind m_chart1 = PaneKind::None;
    PaneKind m_chart2 = PaneKind::None;
    int m_fontSize = 9;
    QLabel *m_rowNames[3] = {};
    QWidget *m_rows[3] = {};
    QLineEdit *m_edits[3] = {};
    QPushButton *m_swatches[3] = {};
    bool m_filling = false;
};

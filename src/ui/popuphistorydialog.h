#pragma once

#include <QDialog>

class CellGrid;

// "訊息記錄": the day's pop-ups, newest first, so that a missed one can be read again.
class PopupHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PopupHistoryDialog(QWidget *parent = nullptr);

    // Reads PopupHistory again.
    void refresh();
    int rowCount() const;
    // Time ("HH:mm:ss") and text of row i (0 = newest).
    QString timeAt(int i) const;
    QString textAt(int i) const;

private:
    CellGrid *m_grid;
};

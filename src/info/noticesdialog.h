#pragma once

// The notice list "系統公告": every notice with its publication date, the full text of the
// selected one below.

#include "protocol/recordstore.h"

#include <QDialog>

class CellGrid;
class QPushButton;
class QTextEdit;

class NoticesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NoticesDialog(const Store<NoticeRecord> *store, QWidget *parent = nullptr);

    void fillNoticeList(const Store<NoticeRecord> *store);
    void selectRow(int row);
    int selectedRow() const { return m_selected; }
    QString memoText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    CellGrid *m_noticeGrid = nullptr;
    QTextEdit *m_noticeText = nullptr;
    QPushButton *m_closeButton = nullptr;
    const Store<NoticeRecord> *m_store;
    int m_selected = -1;
    int m_notices = 0;
};

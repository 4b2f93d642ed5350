#pragma once

// The commentary frame: the news grid with the newest remark on top and the read-only
// detail box below it. The main window owns the news store; the frame only reads it.

#include "protocol/recordstore.h"

#include <QString>
#include <QVector>
#include <QWidget>

class CellGrid;
class QTextEdit;

class CommentaryView : public QWidget
{
    Q_OBJECT
public:
    explicit CommentaryView(QWidget *parent = nullptr);

    static constexpr int ColCategory = 0, ColRemark = 1, ColAdviser = 2, ColTime = 3;

    void setAdviserFilter(const QString &advisers);
    QString adviserFilter() const { return m_filter; }
    void setNewsStore(const Store<NewsRecord> *store) { m_store = store; }
    void setSoundOn(bool on) { m_soundOn = on; }
    bool soundOn() const { return m_soundOn; }
    // Empties the view: header plus one empty row, no selection, empty detail box.
    bool clearNewsView();
    // Fills the view from the store, newest first; nothing with an empty filter.
    void reloadNews();
    // One item of message 6099 (the record, already appended to the store): put on top if it
    // passes the filter, then the commentary sound when it is on.
    void showLiveNews(QByteArrayView item);
    void setNewsFontSize(int points);

    // Rebuild: clear, and when that worked, reload.
    void rebuild();

    // Selection (row > 0 fills the detail box).
    void selectRow(int row);
    int selectedRow() const { return m_selected; }
    // Rows written below the header.
    int itemRows() const { return m_items.size(); }
    QString detailText() const;

signals:
    // Emitted where the sound would be played (tests, and a host without audio).
    void newsSoundPlayed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CellGrid *m_newsGrid = nullptr;
    QTextEdit *m_detailBox = nullptr;
    struct Row
    {
        QString category, remark, adviser, time;
    };
    static Row rowOf(const NewsRecord &item);
    void writeRows();
    void fitRemarkColumn();
    void playSound();

    QVector<Row> m_items; // grid rows 1..n
    QString m_filter;
    const Store<NewsRecord> *m_store = nullptr;
    bool m_soundOn = false;
    int m_selected = -1;
};

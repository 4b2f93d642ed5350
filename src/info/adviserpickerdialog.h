#pragma once

// The adviser choice dialog "電視解盤人物設定": all advisers on the left, the chosen ones on the
// right, at most the account's quota of them, saved on the server with message 6103.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
struct InfoNewsContext;

class AdviserPickerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AdviserPickerDialog(InfoNewsContext *ctx, QWidget *parent = nullptr);

    // Status line.
    void showSaveReply(const QString &text);
    QString statusText() const;
    // All advisers from the adviser store (an empty store leaves the list as it is).
    void fillAdviserList();
    // What happens on show; public so that a host may run it before the first paint.
    void prepare();

    void addSelected();
    void removeSelected();
    void saveChoice();
    void refreshAdvisers();

    QStringList chosen() const;
    QString savedListText() const { return m_saved; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QListWidget *m_allAdvisersList = nullptr;
    QListWidget *m_chosenAdvisersList = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QLabel *m_quotaLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QTimer *m_reenableTimer = nullptr;
    InfoNewsContext *m_ctx;
    QString m_saved;
    bool m_prepared = false;
};

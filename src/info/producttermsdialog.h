#pragma once

// "商品資訊": the trading conditions of every product, from the product master and the class
// parameters, with the overall limits of the account below.

#include <QDialog>

class CellGrid;
class QLabel;
struct InfoNewsContext;

class ProductTermsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProductTermsDialog(const InfoNewsContext *ctx, QWidget *parent = nullptr);

    void fill();
    void selectRow(int row);
    int selectedRow() const { return m_selected; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    CellGrid *m_termsGrid = nullptr;
    QLabel *m_totalLimitLabel = nullptr;
    QLabel *m_maxHoldingLabel = nullptr;
    const InfoNewsContext *m_ctx;
    int m_selected = -1;
};

#pragma once

#include <QWidget>

#include <memory>

class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// Carries a priced product's parameter text in a QR code, both ways: writes
// the link as an image file and reads image files back into a pricing panel.
class PanelQRCode : public QWidget
{
    Q_OBJECT
public:
    explicit PanelQRCode(QWidget* parent = nullptr);
    ~PanelQRCode() override;

    void SetText(const QString& text);

    // For tests and the pricing hand-over.
    QString Text() const;
    QString Path() const;
    const QImage* CurrentImage() const { return image.get(); }
    QLabel* ImageLabel() const { return imageLabel; }

public slots:
    void on_pushButton_load_clicked();
    void on_pushButton_show_clicked();
    void on_pushButton_scale_clicked();
    void on_pushButton_read_clicked();
    void on_pushButton_count_clicked();
    void on_pushButton_write_clicked();
    void on_pushButton_fpml_clicked();
    void on_pushButton_json_clicked();
    void on_pushButton_price_clicked();

private:
    // Fills the text box from the picture; false (after one box) when there is no code to read.
    bool ReadCode();

    std::unique_ptr<QImage> image;
    QLineEdit* pathEdit = nullptr;
    QLineEdit* scaleEdit = nullptr;
    QTextEdit* textEdit = nullptr;
    QLineEdit* statusEdit = nullptr;
    QLabel* imageLabel = nullptr;
};

#pragma once

#include <QDialog>

// How to reach the maker: the QR picture "qrcode_8.jpg" of the root
// directory, an e-mail address and a telephone number.
class DialogContact : public QDialog
{
    Q_OBJECT
public:
    explicit DialogContact(QWidget* parent = nullptr);
    ~DialogContact() override;
};

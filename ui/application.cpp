#include "application.h"

#include "pictureicon.h"

#include <QMessageBox>
#include <QPicture>

#include <exception>

using namespace Qt::Literals::StringLiterals;

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException();
        return false;
    }
}

QIcon ApplicationIcon() {
    return PictureIcon(LoadPicture(u":/images/org.tellvane.Tellvane.pic"_s));
}

void HandleException() {
    QString text;
    try {
        throw;
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = u"Unknown error."_s;
    }
    ShowError(text);
}

void ShowError(const QString &text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

#pragma once

#include <QApplication>
#include <QIcon>

#include <utility>

// The application object: an exception that leaves an event handler is shown
// in an error dialog and the application goes on.
class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The desktop entry's icon, recorded from its SVG at build time.
QIcon ApplicationIcon();

// Shows the exception being handled in an error dialog; call only from a catch block.
void HandleException();
// Shows the text in the same error dialog.
void ShowError(const QString &text);

// Wraps an event handler so that an exception ends in the error dialog right
// there, instead of unwinding through the toolkit's frames.
template <typename Handler> auto Guarded(Handler handler) {
    return [handler = std::move(handler)](auto &&...args) {
        try {
            handler(std::forward<decltype(args)>(args)...);
        } catch (...) {
            HandleException();
        }
    };
}

// The limit Tellvane's start-up and memory are held against: a bare Qt Widgets
// main window of Tellvane's size with as many push buttons (ten presets, ten
// pad buttons, settings), a check box and a status bar; no icons, no threads.

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(u"Bare window"_s);
    auto *central = new QWidget(&window);
    auto *columns = new QHBoxLayout(central);
    auto *presets = new QVBoxLayout;
    for (int i = 0; i < 10; ++i)
        presets->addWidget(new QPushButton(u"Preset %1"_s.arg(i), central));
    presets->addStretch();
    presets->addWidget(new QPushButton(u"Settings"_s, central));
    columns->addLayout(presets);
    auto *pad = new QGridLayout;
    for (int i = 0; i < 10; ++i)
        pad->addWidget(new QPushButton(QString::number(i), central), i / 4, i % 4);
    pad->addWidget(new QCheckBox(u"Fast"_s, central), 3, 0, 1, 4);
    columns->addLayout(pad);
    window.setCentralWidget(central);
    window.statusBar();
    window.setGeometry(100, 100, 450, 328);
    window.show();
    return application.exec();
}

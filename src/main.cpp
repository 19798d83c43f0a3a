// Program entry. Until the application shell exists this is a plain main window.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Tamber Kell Asset Extractor");
    window.resize(1280, 800);
    window.show();
    return application.exec();
}

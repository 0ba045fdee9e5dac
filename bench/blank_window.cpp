// The yardstick for start-up time and memory: a blank Qt window of the same size,
// painted once, with the same Qt modules loaded.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

class Blank : public QRasterWindow {
  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, 0, width(), height()), Qt::white);
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    Blank w;
    w.setTitle("Blank");
    w.resize(440, 560);
    w.show();
    return QGuiApplication::exec();
}

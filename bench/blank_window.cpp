// The yardstick for start-up time and memory: a blank Qt window of the same size,
// painted with a few texts in the same fonts (CJK included), as any window with text is.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

class Blank : public QRasterWindow {
  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), height()), Qt::white);
        p.drawText(QPoint(16, 30), QStringLiteral("Overview"));
        p.drawText(QPoint(16, 60), QStringLiteral("点卡片进入详情 · 未配置 · 在线"));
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

// Saves the X display's screen, or the part x y width height of it, as a PNG: the end-to-end
// test's camera. With "-" for the file it prints the colour of the part's first pixel instead,
// as #rrggbb.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: %s FILE.png [X Y WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    int area[4] = {0, 0, -1, -1};
    for (int i = 0; argc == 6 && i < 4; ++i)
        area[i] = std::atoi(argv[2 + i]);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 1;
    const QPixmap shot = screen->grabWindow(0, area[0], area[1], area[2], area[3]);
    if (std::strcmp(argv[1], "-") == 0) {
        if (shot.isNull())
            return 1;
        std::printf("%s\n", qPrintable(shot.toImage().pixelColor(0, 0).name()));
        return 0;
    }
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}

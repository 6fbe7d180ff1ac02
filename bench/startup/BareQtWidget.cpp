// The yardstick of the start-up benchmark: a bare Qt widget program. It shows one empty
// window, gives the start-up signal the Launcher gives (the named semaphore of its process id,
// when the starter made one) right after showing it, as the Launcher does, and ends once its
// event loop has run.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <fcntl.h>
#include <semaphore.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.show();
    const std::string name = "/OrbelanPlotaraLauncher" + std::to_string(::getpid());
    if (sem_t* semaphore = ::sem_open(name.c_str(), 0); semaphore != SEM_FAILED) {
        ::sem_post(semaphore);
        ::sem_close(semaphore);
    }
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

/*
 * Names the main thread "main", then hands control to run_app.
 */
#include <pthread.h>

#include "app/run_app.h"

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  quarn::app::run_app(argc, argv);
}

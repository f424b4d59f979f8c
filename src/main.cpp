#include <pthread.h>

#include "lib/run_app.h"

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  quarn::lib::run_app(argc, argv);
}

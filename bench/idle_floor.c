/* The C floor of an idle process: libc alone, waking once a second. */
#include <time.h>

int main(void) {
  for (;;) {
    struct timespec second = {1, 0};
    nanosleep(&second, 0);
  }
}

/* Wheel-to-photon latency of one X window: sends real wheel notches with XTest and polls a band of the
 * window's pixels with XShmGetImage until they change.
 *
 *     wheel_photon WINDOW X Y BAND_TOP BAND_HEIGHT NOTCHES [QUIET_MS] [POLL_US]
 *
 * Points at (X, Y) of WINDOW (window coordinates), waits until the band has been still for four times
 * QUIET_MS (the page has loaded and painted), then for each of NOTCHES notches down and as many
 * back up: takes the band's pixels, sends one notch (button 5 or 4, press and release) and polls the
 * band, with POLL_US microseconds of sleep between grabs, until it has not changed for QUIET_MS. Prints
 * one line per notch, "first LAST" in milliseconds from the notch to the first changed grab and to the
 * last one (a smooth scroll moves over several frames), or "missed" when nothing changed in two seconds.
 * The last line, "grab MEAN_US MAX_US", is the time one grab took: with the sleep, the polling
 * resolution. Every grab is a round trip, so it sees what the server holds after everything the
 * browser sent before it; the figure is what a screen scanning the server's framebuffer would show.
 * Run by bench/pages/wheel_photon.py, which builds it; never part of the tests. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_us(long us) {
  struct timespec t = {us / 1000000, (us % 1000000) * 1000};
  nanosleep(&t, NULL);
}

struct grabber {
  Display *dpy;
  Window window;
  int top;
  XImage *image;
  XShmSegmentInfo shm;
  size_t bytes;
  double total_us, max_us;
  long count;
};

static int grabber_open(struct grabber *g, Display *dpy, Window window, int top, int width, int height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, window, &a)) return 0;
  g->dpy = dpy;
  g->window = window;
  g->top = top;
  g->image = XShmCreateImage(dpy, a.visual, (unsigned)a.depth, ZPixmap, NULL, &g->shm, (unsigned)width,
                             (unsigned)height);
  if (!g->image) return 0;
  g->bytes = (size_t)g->image->bytes_per_line * (size_t)height;
  g->shm.shmid = shmget(IPC_PRIVATE, g->bytes, IPC_CREAT | 0600);
  if (g->shm.shmid < 0) return 0;
  g->shm.shmaddr = g->image->data = shmat(g->shm.shmid, NULL, 0);
  g->shm.readOnly = False;
  if (!XShmAttach(dpy, &g->shm)) return 0;
  XSync(dpy, False);
  shmctl(g->shm.shmid, IPC_RMID, NULL);
  return 1;
}

/* Takes the band into the shared image; answers when the grab came back. */
static double grab(struct grabber *g) {
  double start = now_ms();
  XShmGetImage(g->dpy, g->window, g->image, 0, g->top, AllPlanes);
  double end = now_ms();
  double us = (end - start) * 1e3;
  g->total_us += us;
  if (us > g->max_us) g->max_us = us;
  g->count++;
  return end;
}

static void notch(Display *dpy, unsigned button) {
  XTestFakeButtonEvent(dpy, button, True, CurrentTime);
  XTestFakeButtonEvent(dpy, button, False, CurrentTime);
  XFlush(dpy);
}

/* Waits until the band has not changed for `still_ms` (at most ten seconds): a page that is still
 * loading or painting when the first notch goes out would make that notch's "change" the load's. */
static void wait_still(struct grabber *g, double still_ms, long poll_us, unsigned char *last) {
  double start = grab(g), changed = start;
  memcpy(last, g->image->data, g->bytes);
  for (;;) {
    sleep_us(poll_us);
    double at = grab(g);
    if (memcmp(last, g->image->data, g->bytes) != 0) {
      memcpy(last, g->image->data, g->bytes);
      changed = at;
    }
    if (at - changed >= still_ms || at - start >= 10000) return;
  }
}

/* One notch: prints the latency to the first and last change of the band. */
static void measure(struct grabber *g, unsigned button, double quiet_ms, long poll_us, unsigned char *base,
                    unsigned char *last) {
  grab(g);
  memcpy(base, g->image->data, g->bytes);
  memcpy(last, base, g->bytes);
  double sent = now_ms();
  notch(g->dpy, button);
  double first = -1, changed = sent;
  for (;;) {
    double at = grab(g);
    if (memcmp(last, g->image->data, g->bytes) != 0) {
      memcpy(last, g->image->data, g->bytes);
      if (first < 0 && memcmp(base, last, g->bytes) != 0) first = at;
      changed = at;
    }
    if (first >= 0 && at - changed >= quiet_ms) break;
    if (first < 0 && at - sent >= 2000) break;
    sleep_us(poll_us);
  }
  if (first < 0) {
    printf("missed\n");
  } else {
    printf("%.3f %.3f\n", first - sent, changed - sent);
  }
  fflush(stdout);
}

int main(int argc, char **argv) {
  if (argc < 7) {
    fprintf(stderr, "usage: wheel_photon WINDOW X Y BAND_TOP BAND_HEIGHT NOTCHES [QUIET_MS] [POLL_US]\n");
    return 2;
  }
  Window window = (Window)strtoul(argv[1], NULL, 0);
  int x = atoi(argv[2]), y = atoi(argv[3]), top = atoi(argv[4]), height = atoi(argv[5]);
  int notches = atoi(argv[6]);
  double quiet_ms = argc > 7 ? atof(argv[7]) : 300;
  long poll_us = argc > 8 ? atol(argv[8]) : 200;
  Display *dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "wheel_photon: no display\n");
    return 1;
  }
  int ev, er, major, minor;
  if (!XShmQueryExtension(dpy) || !XTestQueryExtension(dpy, &ev, &er, &major, &minor)) {
    fprintf(stderr, "wheel_photon: the display has no MIT-SHM or XTEST\n");
    return 1;
  }
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, window, &a) || top < 0 || height <= 0 || top + height > a.height) {
    fprintf(stderr, "wheel_photon: no such window, or the band is outside it\n");
    return 1;
  }
  int root_x, root_y;
  Window child;
  XTranslateCoordinates(dpy, window, a.root, x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(dpy, -1, root_x, root_y, CurrentTime);
  XSync(dpy, False);
  sleep_us(300000);
  struct grabber g = {0};
  if (!grabber_open(&g, dpy, window, top, a.width, height)) {
    fprintf(stderr, "wheel_photon: shared memory grab failed\n");
    return 1;
  }
  unsigned char *base = malloc(g.bytes), *last = malloc(g.bytes);
  wait_still(&g, 4 * quiet_ms, poll_us, last);
  for (int i = 0; i < 2 * notches; ++i) measure(&g, i < notches ? 5 : 4, quiet_ms, poll_us, base, last);
  printf("grab %.1f %.1f\n", g.total_us / (double)g.count, g.max_us);
  XShmDetach(dpy, &g.shm);
  shmdt(g.shm.shmaddr);
  XCloseDisplay(dpy);
  free(base);
  free(last);
  return 0;
}

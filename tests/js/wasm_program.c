/* A small C program built twice by the WebAssembly program test: for wasm32,
   run in a page with `put` imported from script, and natively, with `put`
   writing to standard output. Both must print the same lines. */
extern void put(int c);

static void print_num(unsigned v) {
  char b[12];
  int n = 0;
  do {
    b[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) put(b[--n]);
  put('\n');
}

static unsigned char sieve[100000];

static int compare(const void* a, const void* b) { return *(const int*)a - *(const int*)b; }

static void sort(int* v, int n) {
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && compare(&v[j - 1], &v[j]) > 0; j--) {
      int t = v[j];
      v[j] = v[j - 1];
      v[j - 1] = t;
    }
}

int run(void) {
  unsigned count = 0, sum = 0;
  for (unsigned i = 2; i < 100000; i++)
    if (!sieve[i]) {
      count++;
      sum += i;
      for (unsigned j = i * 2; j < 100000; j += i) sieve[j] = 1;
    }
  print_num(count);
  print_num(sum);
  unsigned h = 2166136261u;
  for (unsigned i = 0; i < 1000; i++) {
    h ^= i * 2654435761u;
    h *= 16777619u;
  }
  print_num(h);
  int v[200];
  unsigned x = 12345;
  for (int i = 0; i < 200; i++) v[i] = (int)((x = x * 1103515245u + 12345u) >> 16) % 1000;
  sort(v, 200);
  print_num((unsigned)v[0]);
  print_num((unsigned)v[100]);
  print_num((unsigned)v[199]);
  double d = 1.0;
  for (int i = 1; i < 20; i++) d = d * 1.5 + 1.0 / i;
  print_num((unsigned)(d * 1000));
  long long big = 1;
  for (int i = 0; i < 40; i++) big = big * 3 % 1000000007LL;
  print_num((unsigned)big);
  return 0;
}

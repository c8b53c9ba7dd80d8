/* The least a game can be: it adds the monotonic clock (ns) first thing in
 * main as a line to the file KESTRUNE_STANDIN_STAMP names, and ends. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* stamp = getenv("KESTRUNE_STANDIN_STAMP");
    if (stamp && *stamp) {
        FILE* f = fopen(stamp, "a");
        if (f) {
            fprintf(f, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
            fclose(f);
        }
    }
    return 0;
}

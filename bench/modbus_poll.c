/* The way an engineer scripts a poll with libmodbus: read 12 registers at 0xF000 of slave 1
 * in a tight loop for a fixed time, then print how many reads succeeded and failed, the CPU
 * time per good read in microseconds and the seconds from the first read's call to the last
 * one's return (the loop alone: start-up and connection left out), and the milliseconds of
 * each read, one after another. */
#include <errno.h>
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

static double cpuSeconds(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char* argv[]) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s DEVICE BAUD SECONDS\n", argv[0]);
        return 2;
    }
    modbus_t* ctx = modbus_new_rtu(argv[1], atoi(argv[2]), 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        fprintf(stderr, "%s: %s\n", argv[1], modbus_strerror(errno));
        return 1;
    }
    const double seconds = atof(argv[3]);
    const double end = now() + seconds;
    long ok = 0, failed = 0;
    uint16_t regs[12];
    /* Far more room than the wire allows reads; the clock is read only once a read. */
    const long room = (long)(seconds * 2000) + 16;
    double* ms = malloc(sizeof(double) * (size_t)room);
    long n = 0;
    const double cpu0 = cpuSeconds();
    const double first = now();
    double t = first;
    while (t < end) {
        if (modbus_read_registers(ctx, 0xF000, 12, regs) == 12)
            ++ok;
        else
            ++failed;
        const double t1 = now();
        if (ms && n < room) ms[n++] = (t1 - t) * 1000;
        t = t1;
    }
    const double cpu = cpuSeconds() - cpu0;
    printf("%ld %ld %.1f %f\n", ok, failed, ok ? cpu / ok * 1e6 : 0.0, t - first);
    for (long i = 0; i < n; ++i) printf("%f ", ms[i]);
    printf("\n");
    free(ms);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}

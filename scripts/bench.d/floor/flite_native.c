/* The floor of the speech benchmark's real-time factor: flite itself,
 * built natively from the same source with the same options, synthesising
 * the same text with the same voice (the speech engine's default, rms) and
 * no Windows, no Wine and no engine around it.
 *
 *   flite_native TEXTFILE REPEATS
 *
 * prints the process's CPU seconds and the seconds of speech made, over
 * all repeats. */
#include <flite.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

cst_voice *register_cmu_us_rms(const char *voxdir);

static double cpu_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    char text[4096];
    FILE *f;
    size_t n;
    int i, repeats;
    double start, cpu, seconds = 0;
    cst_voice *voice;

    if (argc != 3 || !(f = fopen(argv[1], "rb")))
        return 1;
    n = fread(text, 1, sizeof(text) - 1, f);
    fclose(f);
    text[n] = '\0';
    repeats = atoi(argv[2]);
    flite_init();
    voice = register_cmu_us_rms(NULL);
    start = cpu_seconds();
    for (i = 0; i < repeats; i++) {
        cst_wave *w = flite_text_to_wave(text, voice);
        seconds += (double)w->num_samples / w->sample_rate;
        delete_wave(w);
    }
    cpu = cpu_seconds() - start;
    printf("%.6f %.6f\n", cpu, seconds);
    return 0;
}

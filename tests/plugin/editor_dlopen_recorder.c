/* LD_PRELOAD recorder for the editor tests: appends "pid<TAB>name" for every dlopen call to the
 * file named by HLR_DLOPEN_LOG, then lets the real dlopen do its work. Only what is async-signal
 * safe and allocation-free is used, since dlopen is called from every kind of place. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void* (*DlopenFn) (const char*, int);

static void appendNumber (char* out, size_t* used, size_t cap, long value)
{
    char digits[24];
    int n = 0;
    if (value == 0)
        digits[n++] = '0';
    while (value > 0 && n < (int) sizeof (digits))
    {
        digits[n++] = (char) ('0' + value % 10);
        value /= 10;
    }
    while (n > 0 && *used < cap)
        out[(*used)++] = digits[--n];
}

static void record (const char* name)
{
    const char* logPath = getenv ("HLR_DLOPEN_LOG");
    if (logPath == NULL || *logPath == 0)
        return;

    char line[1024];
    size_t used = 0;
    const size_t cap = sizeof (line) - 1;
    appendNumber (line, &used, cap, (long) getpid());
    line[used++] = '\t';
    const char* text = name != NULL ? name : "(null)";
    size_t len = strlen (text);
    if (len > cap - used)
        len = cap - used;
    memcpy (line + used, text, len);
    used += len;
    line[used++] = '\n';

    int fd = open (logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write (fd, line, used);
    (void) ignored;
    close (fd);
}

void* dlopen (const char* file, int mode)
{
    static DlopenFn real = NULL;
    if (real == NULL)
        real = (DlopenFn) dlsym (RTLD_NEXT, "dlopen");
    record (file);
    return real != NULL ? real (file, mode) : NULL;
}

// What each shared object costs a host at load, whole processes: this program runs itself as a
// loader that opens a prefix of one list of objects and ends, for every length of the list in
// turn, each round in an order shuffled anew; an object's cost is the time its step adds to the
// step before, taken within the round. The list starts with Qt Widgets and all it needs (what any
// widgets host loads before the library), then holds what the library adds, each object after
// those it needs, the library last. Binding is lazy, as at a host's start. Beside the whole-process
// steps, which a busy machine blurs, the loader times each dlopen in its own thread's CPU time (the
// mapping, the relocations, the constructors), which other processes hardly move.
// Usage: osa_bench_load_cost [rounds, default 60]
//        osa_bench_load_cost load <count> <object>...   (the loader itself; prints each dlopen's CPU microseconds)

#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

// An object of this process: its path, its soname and the sonames it needs.
struct Loaded
{
    std::string path;
    std::string soname;
    std::vector<std::string> needed;
};

// The objects in this process, in the order the loader added them.
std::vector<Loaded> loadedObjects()
{
    std::vector<Loaded> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // The program itself has no name, and the kernel's vDSO no path: neither is opened.
            if (!info->dlpi_name || info->dlpi_name[0] != '/')
                return 0;
            Loaded object{info->dlpi_name, {}, {}};
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
                    continue;
                const auto* dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                const char* strings = nullptr;
                for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry)
                    if (entry->d_tag == DT_STRTAB)
                        strings = reinterpret_cast<const char*>(entry->d_un.d_ptr);  // an address: the loader relocated it
                for (const ElfW(Dyn)* entry = dynamic; strings && entry->d_tag != DT_NULL; ++entry) {
                    if (entry->d_tag == DT_NEEDED)
                        object.needed.push_back(strings + entry->d_un.d_val);
                    else if (entry->d_tag == DT_SONAME)
                        object.soname = strings + entry->d_un.d_val;
                }
            }
            static_cast<std::vector<Loaded>*>(data)->push_back(object);
            return 0;
        },
        &objects);
    return objects;
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Puts object after everything it needs that is among objects and not yet placed, depth first.
void placeAfterNeeds(const Loaded& object, const std::vector<Loaded>& objects, std::set<std::string>* placed,
                     std::vector<std::string>* order)
{
    if (!placed->insert(object.path).second)
        return;
    for (const std::string& name : object.needed) {
        for (const Loaded& other : objects) {
            if (other.soname == name || baseName(other.path) == name)
                placeAfterNeeds(other, objects, placed, order);
        }
    }
    order->push_back(object.path);
}

// Runs the loader on the first count objects; the whole process's wall time in ms, or -1 when it
// failed. *cpu receives the CPU microseconds of each dlopen as the loader reported them.
double runLoader(const std::string& self, int count, const std::vector<std::string>& objects, std::vector<double>* cpu)
{
    std::vector<std::string> words{self, "load", std::to_string(count)};
    words.insert(words.end(), objects.begin(), objects.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string printed;
    char buffer[4096];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(out[0], buffer, sizeof buffer)) > 0)
        printed.append(buffer, std::size_t(got));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cpu->clear();
    for (const char* line = printed.c_str(); *line;) {
        char* end = nullptr;
        cpu->push_back(std::strtod(line, &end));
        line = *end ? end + 1 : end;
    }
    return ms;
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double position = q * double(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - double(below));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "load") == 0) {
        const int count = std::atoi(argv[2]);
        for (int i = 0; i < count && i + 3 < argc; ++i) {
            timespec before{};
            timespec after{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
            if (!dlopen(argv[i + 3], RTLD_LAZY | RTLD_GLOBAL)) {
                std::fprintf(stderr, "%s\n", dlerror());
                return 1;
            }
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
            // Buffered, written once at the end: the measured process makes no write per object.
            std::printf("%.1f\n", double(after.tv_sec - before.tv_sec) * 1e6 + double(after.tv_nsec - before.tv_nsec) / 1e3);
        }
        return 0;
    }
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;

    // The list, found by loading the objects here once.
    std::set<std::string> placed;
    for (const Loaded& object : loadedObjects())
        placed.insert(object.path);
    if (!dlopen(OSA_QT_WIDGETS_PATH, RTLD_LAZY | RTLD_GLOBAL)) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    for (const Loaded& object : loadedObjects())
        placed.insert(object.path);
    if (!dlopen(OSA_LIBRARY_PATH, RTLD_LAZY | RTLD_GLOBAL)) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    // Each object after those it needs, so that each step opens that one object alone.
    const std::vector<Loaded> objects = loadedObjects();
    std::vector<std::string> added;
    for (const Loaded& object : objects) {
        if (object.path.find("libOpenglSwitcherAPI") != std::string::npos)
            placeAfterNeeds(object, objects, &placed, &added);
    }
    if (added.empty())
        return 1;
    std::vector<std::string> list{OSA_QT_WIDGETS_PATH};
    list.insert(list.end(), added.begin(), added.end());

    const std::string self = argv[0];
    const int steps = int(list.size()) + 1;  // step 0 opens nothing
    std::vector<std::vector<double>> times(static_cast<std::size_t>(steps));
    std::vector<int> order(static_cast<std::size_t>(steps));
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 shuffler(20270103);
    std::vector<std::vector<double>> cpuOf(list.size());  // each object's dlopen CPU time, microseconds, by round
    std::vector<double> cpu;
    for (int round = -1; round < rounds; ++round) {  // round -1 fills the page cache and is not counted
        std::shuffle(order.begin(), order.end(), shuffler);
        for (const int step : order) {
            const double ms = runLoader(self, step, list, &cpu);
            if (ms < 0) {
                std::fprintf(stderr, "the loader failed at step %d (%s)\n", step,
                             step ? list[std::size_t(step - 1)].c_str() : "nothing");
                return 1;
            }
            if (round < 0)
                continue;
            times[std::size_t(step)].push_back(ms);
            if (step == steps - 1 && cpu.size() == list.size()) {
                for (std::size_t i = 0; i < list.size(); ++i)
                    cpuOf[i].push_back(cpu[i]);
            }
        }
    }

    std::printf("Whole processes that open a prefix of the list, lazily, %d rounds of the %d steps, each round in a new order\n",
                rounds, steps);
    std::printf("  %-34s median %7.3f ms\n", "(nothing opened)", quantile(times[0], 0.5));
    // The project's objects are the library's neighbours in the build's folder.
    const std::string library = OSA_LIBRARY_PATH;
    const std::string ownFolder = library.substr(0, library.rfind('/') + 1);
    const auto isOurs = [&ownFolder](const std::string& object) { return object.rfind(ownFolder, 0) == 0; };
    // Each round's own and others' steps summed within the round, so their spread is that of sums.
    std::vector<double> own(static_cast<std::size_t>(rounds), 0.0);
    std::vector<double> theirs(static_cast<std::size_t>(rounds), 0.0);
    std::vector<double> ownCpu(cpuOf.front().size(), 0.0);
    std::vector<double> theirCpu(cpuOf.front().size(), 0.0);
    for (int step = 1; step < steps; ++step) {
        std::vector<double> added;
        const std::string& object = list[std::size_t(step - 1)];
        const bool ours = step > 1 && isOurs(object);
        for (int round = 0; round < rounds; ++round) {
            const double difference = times[std::size_t(step)][std::size_t(round)] - times[std::size_t(step - 1)][std::size_t(round)];
            added.push_back(difference);
            if (step > 1)
                (ours ? own : theirs)[std::size_t(round)] += difference;
        }
        const std::vector<double>& opened = cpuOf[std::size_t(step - 1)];
        for (std::size_t round = 0; step > 1 && round < opened.size(); ++round)
            (ours ? ownCpu : theirCpu)[round] += opened[round];
        std::printf("  %-34s adds %6.3f ms (quartiles %6.3f to %6.3f); its dlopen %7.1f us CPU (quartiles %.1f to %.1f)%s\n",
                    step == 1 ? "Qt Widgets and what it needs" : baseName(object).c_str(), quantile(added, 0.5),
                    quantile(added, 0.25), quantile(added, 0.75), quantile(opened, 0.5), quantile(opened, 0.25),
                    quantile(opened, 0.75), ours ? "  [the project's]" : "");
    }
    const auto ownCount = std::size_t(std::count_if(added.begin(), added.end(), isOurs));
    std::printf("RESULT load beyond Qt Widgets: the project's %zu objects add %.3f ms (quartiles %.3f to %.3f), "
                "the %zu others %.3f ms (quartiles %.3f to %.3f)\n",
                ownCount, quantile(own, 0.5), quantile(own, 0.25), quantile(own, 0.75), added.size() - ownCount,
                quantile(theirs, 0.5), quantile(theirs, 0.25), quantile(theirs, 0.75));
    std::printf("RESULT dlopen CPU beyond Qt Widgets: the project's objects %.0f us (quartiles %.0f to %.0f), the others %.0f us "
                "(quartiles %.0f to %.0f)\n",
                quantile(ownCpu, 0.5), quantile(ownCpu, 0.25), quantile(ownCpu, 0.75), quantile(theirCpu, 0.5),
                quantile(theirCpu, 0.25), quantile(theirCpu, 0.75));
    return 0;
}

// What each shared object costs a host at load, whole processes: this program runs itself as a
// loader that opens a prefix of one list of objects and ends, for every length of the list in
// turn, each round in an order shuffled anew; an object's cost is the time its step adds to the
// step before, taken within the round. The list starts with Qt Widgets and all it needs (what any
// widgets host loads before the library), then holds what the library adds, each object after
// those it needs, the library last. Binding is lazy, as at a host's start.
// Usage: osa_bench_load_cost [rounds, default 60]
//        osa_bench_load_cost load <count> <object>...   (the loader itself)

#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>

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

// The objects in this process, in the order the loader added them.
std::vector<std::string> loadedObjects()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

double runLoader(const std::string& self, int count, const std::vector<std::string>& objects)
{
    std::vector<std::string> words{self, "load", std::to_string(count)};
    words.insert(words.end(), objects.begin(), objects.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double position = q * double(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - double(below));
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "load") == 0) {
        const int count = std::atoi(argv[2]);
        for (int i = 0; i < count && i + 3 < argc; ++i) {
            if (!dlopen(argv[i + 3], RTLD_LAZY | RTLD_GLOBAL)) {
                std::fprintf(stderr, "%s\n", dlerror());
                return 1;
            }
        }
        return 0;
    }
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;

    // The list, found by loading the objects here once.
    const std::vector<std::string> atStart = loadedObjects();
    const std::set<std::string> before(atStart.begin(), atStart.end());
    if (!dlopen(OSA_QT_WIDGETS_PATH, RTLD_LAZY | RTLD_GLOBAL)) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    std::set<std::string> widgets;
    for (const std::string& name : loadedObjects())
        if (!before.count(name))
            widgets.insert(name);
    if (!dlopen(OSA_LIBRARY_PATH, RTLD_LAZY | RTLD_GLOBAL)) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    std::vector<std::string> added;
    for (const std::string& name : loadedObjects())
        if (!before.count(name) && !widgets.count(name))
            added.push_back(name);
    if (added.empty())
        return 1;
    // The loader adds an object before those it needs: the reverse order puts each after them,
    // so that each step opens one object, and the library, which it added first, comes last.
    std::reverse(added.begin(), added.end());
    std::vector<std::string> list{OSA_QT_WIDGETS_PATH};
    list.insert(list.end(), added.begin(), added.end());

    const std::string self = argv[0];
    const int steps = int(list.size()) + 1;  // step 0 opens nothing
    std::vector<std::vector<double>> times(static_cast<std::size_t>(steps));
    std::vector<int> order(static_cast<std::size_t>(steps));
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 shuffler(20270103);
    for (int round = -1; round < rounds; ++round) {  // round -1 fills the page cache and is not counted
        std::shuffle(order.begin(), order.end(), shuffler);
        for (const int step : order) {
            const double ms = runLoader(self, step, list);
            if (ms < 0) {
                std::fprintf(stderr, "the loader failed at step %d (%s)\n", step,
                             step ? list[std::size_t(step - 1)].c_str() : "nothing");
                return 1;
            }
            if (round >= 0)
                times[std::size_t(step)].push_back(ms);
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
        std::printf("  %-34s adds %6.3f ms (quartiles %6.3f to %6.3f)%s\n",
                    step == 1 ? "Qt Widgets and what it needs" : baseName(object).c_str(), quantile(added, 0.5),
                    quantile(added, 0.25), quantile(added, 0.75), ours ? "  [the project's]" : "");
    }
    const auto ownCount = std::size_t(std::count_if(added.begin(), added.end(), isOurs));
    std::printf("RESULT load beyond Qt Widgets: the project's %zu objects add %.3f ms (quartiles %.3f to %.3f), "
                "the %zu others %.3f ms (quartiles %.3f to %.3f)\n",
                ownCount, quantile(own, 0.5), quantile(own, 0.25), quantile(own, 0.75), added.size() - ownCount,
                quantile(theirs, 0.5), quantile(theirs, 0.25), quantile(theirs, 0.75));
    return 0;
}

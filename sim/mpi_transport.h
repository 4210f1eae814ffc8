// The message passing a job's ranks use, as a table of functions in a
// module of its own (libvexil_sim_mpi, linked with MPI).  vexil-sim loads it
// only when a launcher started it, so that a plain run never maps MPI and
// the libraries it brings.  Tags and sources are MPI's; -1 stands for any.
#ifndef VEXIL_SIM_MPI_TRANSPORT_H
#define VEXIL_SIM_MPI_TRANSPORT_H

#define VEXIL_MPI_MODULE "libvexil_sim_mpi.so"
#define VEXIL_MPI_ENTRY "vexil_mpi_transport"

struct VexilMpiEnvelope {
    int source, tag, count;  // count in chars
};

struct VexilMpiTransport {
    void (*init)(int *argc, char ***argv, int *rank, int *size);
    void (*finalize)();
    void (*send_chars)(const char *data, int count, int to, int tag);
    void (*send_ints)(const int *data, int count, int to, int tag);
    VexilMpiEnvelope (*probe)(int from, int tag);  // waits for one
    int (*arrived)(VexilMpiEnvelope *envelope);     // 1 if one waits (any source, any tag)
    void (*receive_chars)(char *data, int count, int from, int tag);
    int (*receive_ints)(int *data, int count, int from, int tag);  // returns the tag
    void (*broadcast_from_first)(unsigned long long *value);
    void (*gather_everywhere)(int mine, int *all);
    // A barrier in two steps, so that a rank can wait for the others
    // without spinning: reached() says whether every rank got there.
    void (*barrier_start)();
    int (*barrier_reached)();
};

typedef const VexilMpiTransport *(*VexilMpiTransportEntry)();

#endif

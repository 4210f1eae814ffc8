// The module behind mpi_transport.h: each entry one MPI call on the world
// communicator.
#include "mpi_transport.h"

// The C interface only: the C++ bindings are deprecated and need a library
// of their own.
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>

namespace {

int source_of(int from) { return from < 0 ? MPI_ANY_SOURCE : from; }
int tag_of(int tag) { return tag < 0 ? MPI_ANY_TAG : tag; }

void init(int *argc, char ***argv, int *rank, int *size) {
    int provided = 0;
    MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, rank);
    MPI_Comm_size(MPI_COMM_WORLD, size);
}

void finalize() { MPI_Finalize(); }

void send_chars(const char *data, int count, int to, int tag) {
    MPI_Send(data, count, MPI_CHAR, to, tag, MPI_COMM_WORLD);
}

void send_ints(const int *data, int count, int to, int tag) {
    MPI_Send(data, count, MPI_INT, to, tag, MPI_COMM_WORLD);
}

VexilMpiEnvelope envelope_of(const MPI_Status &status) {
    int count = 0;
    MPI_Get_count(&status, MPI_CHAR, &count);
    return VexilMpiEnvelope{status.MPI_SOURCE, status.MPI_TAG, count};
}

VexilMpiEnvelope probe(int from, int tag) {
    MPI_Status status;
    MPI_Probe(source_of(from), tag_of(tag), MPI_COMM_WORLD, &status);
    return envelope_of(status);
}

int arrived(VexilMpiEnvelope *envelope) {
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    if (flag != 0) *envelope = envelope_of(status);
    return flag != 0 ? 1 : 0;
}

void receive_chars(char *data, int count, int from, int tag) {
    MPI_Recv(data, count, MPI_CHAR, source_of(from), tag_of(tag), MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

int receive_ints(int *data, int count, int from, int tag) {
    MPI_Status status;
    MPI_Recv(data, count, MPI_INT, source_of(from), tag_of(tag), MPI_COMM_WORLD, &status);
    return status.MPI_TAG;
}

void broadcast_from_first(unsigned long long *value) {
    MPI_Bcast(value, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD);
}

void gather_everywhere(int mine, int *all) {
    MPI_Allgather(&mine, 1, MPI_INT, all, 1, MPI_INT, MPI_COMM_WORLD);
}

MPI_Request barrier = MPI_REQUEST_NULL;

void barrier_start() { MPI_Ibarrier(MPI_COMM_WORLD, &barrier); }

int barrier_reached() {
    int done = 0;
    MPI_Test(&barrier, &done, MPI_STATUS_IGNORE);
    return done != 0 ? 1 : 0;
}

const VexilMpiTransport kTransport{init,          finalize,      send_chars,   send_ints,
                                   probe,         arrived,       receive_chars, receive_ints,
                                   broadcast_from_first, gather_everywhere, barrier_start, barrier_reached};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VexilMpiTransport *vexil_mpi_transport() {
    return &kTransport;
}

// Test-only blocks that the simulator loads with --library: they record
// every call so that tests can check the jobs, times and event bits the
// scheduler hands them.
#ifndef VEXIL_TEST_SIM_FAKE_BLOCKS_H
#define VEXIL_TEST_SIM_FAKE_BLOCKS_H

extern "C" {

struct FakeCall {
    int id;        // ipar[0] of the block
    int flag;      // job
    int nevprt;    // event bits
    double t;      // time from get_scicos_time (record) or *t (argument list)
    double host_t; // get_scicos_time at the call
};

typedef int (*FakeCallCountFn)(void);
typedef FakeCall (*FakeCallFn)(int);
typedef void (*FakeCallsClearFn)(void);
}

#endif

#pragma once

// The sign-in page commands: the panel page mints, adopts, queries and forgets the shared sign-in
// of the platform's desktop apps, and forgets it here with its own web view cleared.
//
// Every command answers its request exactly once. All but kelvo_signin_forget answer "no" to a
// page that is not the application's own panel page in window "main", before any sign-in work.
// With shared sign-in switched off (KELVO_SHARED_SIGNIN=0) mint, share and the forgets answer
// false and touch neither the credential entry nor the sign-in files; forget-here still clears
// its web view and loads the panel address; state answers {"signed_in":false}.

#include "shell/page_request.h"

namespace kelvo::app {

// Inline on the event-loop thread: {"signed_in": whether a valid shared record is stored}. Reads
// the credential entry without the lock and sends nothing.
void kelvo_signin_state(const shell::PageRequest& request);

// Bodies of the task commands: they run on a worker of the shared run time and wait there for
// their one blocking job (mint_shared_record, adopt_shared_ticket, forget_shared_record). A job
// that ends by throwing answers "worker"; a job's error answers its word.
void kelvo_signin_mint(const shell::PageRequest& request);
void kelvo_signin_share(const shell::PageRequest& request);
void kelvo_signin_forget(const shell::PageRequest& request);
void kelvo_signin_forget_here(const shell::PageRequest& request);

// Starters that move the request into a detached task of the shared run time.
void spawn_mint_task(shell::PageRequest request);
void spawn_share_task(shell::PageRequest request);
// kelvo_signin_forget reads no argument: the task keeps only the answering part of the request.
void spawn_forget_task(shell::PageRequest request);
void spawn_forget_here_task(shell::PageRequest request);

}  // namespace kelvo::app
